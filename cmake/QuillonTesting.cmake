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

# quillon_add_layer_check(TARGET)
# Registers the ctest check layer_<TARGET>: a translation unit that includes
# <QWidget>, compiled with TARGET's usage requirements, has to fail for want
# of the header. So a Core-only target that comes to link Qt Widgets (itself
# or through anything it links) fails the test suite. The unit is built by
# ctest, not by the normal build; the checks share the build tree and so run
# one at a time.
set(QUILLON_LAYER_CHECK_DIR "${CMAKE_CURRENT_LIST_DIR}/layercheck")

function(quillon_add_layer_check target)
  set(unit ${target}_includes_widget)
  add_library(${unit} OBJECT EXCLUDE_FROM_ALL "${QUILLON_LAYER_CHECK_DIR}/IncludesWidget.cpp")
  target_link_libraries(${unit} PRIVATE ${target})
  set_target_properties(${unit} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  add_test(NAME layer_${target}
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DUNIT=${unit}
            -DLAYER=${target} -DCONFIG=$<CONFIG>
            -P "${QUILLON_LAYER_CHECK_DIR}/CompileMustFail.cmake")
  set_tests_properties(layer_${target} PROPERTIES
    RESOURCE_LOCK quillon_build_tree TIMEOUT 300)
endfunction()
