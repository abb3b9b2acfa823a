# quillon_add_test(NAME name SOURCES ... LIBS ...)
# A Qt Test executable registered with ctest. Tests run under the offscreen
# platform, with their own settings and home folder so they never touch the
# user's, and find the fixtures through QUILLON_FIXTURES.
set(QUILLON_FIXTURES_DIR "${PROJECT_SOURCE_DIR}/../shared/fixtures" CACHE PATH
    "Folder of the test fixtures written by other programs")

function(quillon_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test Quillon::options ${T_LIBS})
  target_compile_definitions(${T_NAME} PRIVATE
    QUILLON_FIXTURES="${QUILLON_FIXTURES_DIR}"
    QUILLON_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLON_TEST=1;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;HOME=${CMAKE_BINARY_DIR}/test-home")
endfunction()
