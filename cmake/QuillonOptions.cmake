# One set of compile options that every target of the project links: the
# warnings and sanitizers of GCC and Clang, the compilers the project is
# built with.
add_library(quillon_options INTERFACE)
add_library(Quillon::options ALIAS quillon_options)

if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(WARNING "Quillon is built with GCC or Clang; ${CMAKE_CXX_COMPILER_ID} gets no warning flags")
endif()
target_compile_options(quillon_options INTERFACE
  "$<$<CXX_COMPILER_ID:GNU,Clang,AppleClang>:-Wall;-Wextra;-Wpedantic;-Wshadow;-Wnon-virtual-dtor;-Wcast-align;-Woverloaded-virtual;-Wformat=2;-Wimplicit-fallthrough>")

if(QUILLON_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    message(FATAL_ERROR "QUILLON_SANITIZE needs GCC or Clang (this is ${CMAKE_CXX_COMPILER_ID})")
  endif()
  target_compile_options(quillon_options INTERFACE
    -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quillon_options INTERFACE -fsanitize=address,undefined)
endif()
