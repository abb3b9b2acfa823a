# quillon_add_test(NAME name SOURCES ... [LIBS ...] [INCLUDES ...]
#                  [DEFINITIONS ...] [DEPENDS ...] [LABELS ...] [TIMEOUT s])
# A Qt Test executable registered with ctest, called from a folder of
# tests/. Tests are named after their folder: NAME is the folder's name or
# starts with it and "_" (tests/download: download_httpclient), and the
# folder's name is the test's ctest label (ctest -L download), with LABELS
# beside it. INCLUDES and DEFINITIONS go to the test's compilation, DEPENDS
# are targets built before it (a program it runs).
#
# Tests run under the offscreen platform, with their own settings and home
# folder so they never touch the user's. The fixtures (the files other
# programs wrote) are found in one folder, QUILLON_FIXTURES_DIR; tests reach
# them through tests/support/Fixtures.h, which skips with the path it
# looked for when one is not there.
# The independent reader of the format (tests/cli/strict_check.py) runs on
# it; the tests that use it skip that part without it.
find_program(QUILLON_PYTHON3 NAMES python3)
if(NOT IS_DIRECTORY "${QUILLON_FIXTURES_DIR}")
  message(STATUS "Test fixtures: ${QUILLON_FIXTURES_DIR} is not there; the tests that read them will be skipped")
endif()

# The folder of tests/ that the calling CMakeLists.txt is in.
function(_quillon_test_folder out)
  file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/tests" "${CMAKE_CURRENT_SOURCE_DIR}")
  string(REGEX REPLACE "/.*" "" folder "${rel}")
  if(folder STREQUAL "" OR folder MATCHES "^\\.\\.")
    message(FATAL_ERROR "quillon_add_test is for the folders of tests/ (called from ${CMAKE_CURRENT_SOURCE_DIR})")
  endif()
  set(${out} "${folder}" PARENT_SCOPE)
endfunction()

function(quillon_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;INCLUDES;DEFINITIONS;DEPENDS;LABELS" ${ARGN})
  if(T_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillon_add_test(${T_NAME}): unknown arguments ${T_UNPARSED_ARGUMENTS}")
  endif()
  _quillon_test_folder(folder)
  if(NOT (T_NAME STREQUAL folder OR T_NAME MATCHES "^${folder}_[a-z0-9_]+$"))
    message(FATAL_ERROR "The test ${T_NAME} in tests/${folder} is to be named ${folder}_<what it tests> (lower case)")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test Quillon::options ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests" ${T_INCLUDES})
  target_compile_definitions(${T_NAME} PRIVATE
    QUILLON_FIXTURES="${QUILLON_FIXTURES_DIR}"
    QUILLON_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    ${T_DEFINITIONS})
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(labels ${folder} ${T_LABELS})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT}
    LABELS "${labels}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLON_TEST=1;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/test-home/config;HOME=${CMAKE_BINARY_DIR}/test-home")
endfunction()

# quillon_add_script_test(NAME name COMMAND ... [NEEDS program] [LABELS ...] [TIMEOUT s])
# A test that runs a command rather than a Qt Test executable, named as
# quillon_add_test names them. When the program NEEDS names cannot be found
# (python3, say), the test is registered as skipped with that reason.
function(quillon_add_script_test)
  cmake_parse_arguments(T "" "NAME;NEEDS;TIMEOUT" "COMMAND;LABELS" ${ARGN})
  _quillon_test_folder(folder)
  if(NOT (T_NAME STREQUAL folder OR T_NAME MATCHES "^${folder}_[a-z0-9_]+$"))
    message(FATAL_ERROR "The test ${T_NAME} in tests/${folder} is to be named ${folder}_<what it tests> (lower case)")
  endif()
  set(command ${T_COMMAND})
  if(T_NEEDS)
    string(TOUPPER "QUILLON_${T_NEEDS}" found)
    find_program(${found} NAMES ${T_NEEDS})
    if(${found})
      list(TRANSFORM command REPLACE "^${T_NEEDS}$" "${${found}}")
    else()
      set(command sh -c "echo '${T_NEEDS} not found: ${T_NAME} is skipped'; exit 77")
    endif()
  endif()
  add_test(NAME ${T_NAME} COMMAND ${command})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(labels ${folder} ${T_LABELS})
  set_tests_properties(${T_NAME} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT ${T_TIMEOUT}
    LABELS "${labels}")
endfunction()

# quillon_add_layer_check(TARGET [LABELS ...])
# Registers the ctest check layer_<TARGET>: a translation unit that includes
# <QWidget>, compiled with TARGET's usage requirements, has to fail for want
# of the header. So a Core-only target that comes to link Qt Widgets (itself
# or through anything it links) fails the test suite. The unit is built by
# ctest, not by the normal build; the checks share the build tree and so run
# one at a time. quillon_add_subsystem registers one for every subsystem's
# core; tests/layers those of the other Core-only targets.
set(QUILLON_LAYER_CHECK_DIR "${CMAKE_CURRENT_LIST_DIR}/layercheck")

function(quillon_add_layer_check target)
  cmake_parse_arguments(L "" "" "LABELS" ${ARGN})
  set(unit ${target}_includes_widget)
  add_library(${unit} OBJECT EXCLUDE_FROM_ALL "${QUILLON_LAYER_CHECK_DIR}/IncludesWidget.cpp")
  target_link_libraries(${unit} PRIVATE ${target})
  set_target_properties(${unit} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  add_test(NAME layer_${target}
    COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${CMAKE_BINARY_DIR} -DUNIT=${unit}
            -DLAYER=${target} -DCONFIG=$<CONFIG>
            -P "${QUILLON_LAYER_CHECK_DIR}/CompileMustFail.cmake")
  set(labels layers ${L_LABELS})
  set_tests_properties(layer_${target} PROPERTIES
    RESOURCE_LOCK quillon_build_tree TIMEOUT 300 LABELS "${labels}")
endfunction()
