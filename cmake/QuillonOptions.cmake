# One set of compile options that every target of the project links. The
# warning and sanitizer flags are those of GCC and Clang; other compilers
# get their own warning level and no sanitizers.
add_library(quillon_options INTERFACE)
add_library(Quillon::options ALIAS quillon_options)

set(_quillon_gnu_like "$<CXX_COMPILER_ID:GNU,Clang,AppleClang>")
target_compile_options(quillon_options INTERFACE
  "$<${_quillon_gnu_like}:-Wall;-Wextra;-Wpedantic;-Wshadow;-Wnon-virtual-dtor;-Wcast-align;-Woverloaded-virtual;-Wformat=2;-Wimplicit-fallthrough>"
  "$<$<CXX_COMPILER_ID:MSVC>:/W4;/permissive->")

if(QUILLON_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "QUILLON_SANITIZE needs GCC or Clang (this is ${CMAKE_CXX_COMPILER_ID})")
  endif()
  target_compile_options(quillon_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quillon_options INTERFACE -fsanitize=address,undefined)
endif()
