# quillon_version: the header quillon/Version.h with the program's name and
# version from project(). Header-only and free of Qt; common links it.
configure_file("${CMAKE_CURRENT_LIST_DIR}/Version.h.in"
               "${CMAKE_BINARY_DIR}/generated/quillon/Version.h" @ONLY)
add_library(quillon_version INTERFACE)
add_library(Quillon::version ALIAS quillon_version)
target_include_directories(quillon_version INTERFACE "${CMAKE_BINARY_DIR}/generated")
