# quillon_add_subsystem(NAME
#                       [CORE_LIBS lib...] [CORE_PRIVATE_LIBS lib...]
#                       [SCREEN_LIBS lib...] [SCREEN_PRIVATE_LIBS lib...])
#
# Called from NAME/CMakeLists.txt, it makes the two libraries of a
# subsystem and wires them in:
#
#   NAME_core     (Quillon::NAME_core) the logic the screens run and tests
#                 drive without a window; headers in NAME/core/include.
#                 Links Qt Core, common and the data library (and
#                 CORE_LIBS). Its files are listed in NAME/core/CMakeLists.txt
#                 with target_sources, one file a line. A check keeps it free
#                 of Widgets (the test layer_NAME_core).
#   quillon_NAME  (Quillon::NAME) the screens; headers in NAME/include.
#                 Links NAME_core, common_ui and Widgets (and SCREEN_LIBS).
#                 Its files are listed after the call with target_sources,
#                 one file a line.
#
# quillon_NAME is linked into the program by app/ (QUILLON_SUBSYSTEMS).
define_property(GLOBAL PROPERTY QUILLON_SUBSYSTEMS
  BRIEF_DOCS "The subsystems made by quillon_add_subsystem, in order"
  FULL_DOCS "Each one's screens library is linked into the program.")

function(quillon_add_subsystem name)
  cmake_parse_arguments(S "" "" "CORE_LIBS;CORE_PRIVATE_LIBS;SCREEN_LIBS;SCREEN_PRIVATE_LIBS" ${ARGN})
  if(S_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "quillon_add_subsystem(${name}): unknown arguments ${S_UNPARSED_ARGUMENTS}")
  endif()
  set(here "${CMAKE_CURRENT_SOURCE_DIR}")

  set(core ${name}_core)
  add_library(${core} STATIC)
  add_library(Quillon::${core} ALIAS ${core})
  target_include_directories(${core} PUBLIC "${here}/core/include")
  target_link_libraries(${core}
    PUBLIC Quillon::common Metastock::core Qt6::Core ${S_CORE_LIBS}
    PRIVATE Quillon::options ${S_CORE_PRIVATE_LIBS})
  add_subdirectory("${here}/core" "${CMAKE_CURRENT_BINARY_DIR}/core")
  if(COMMAND quillon_add_layer_check)
    quillon_add_layer_check(${core} LABELS ${name})
  endif()

  set(screens quillon_${name})
  add_library(${screens} STATIC)
  add_library(Quillon::${name} ALIAS ${screens})
  target_include_directories(${screens} PUBLIC "${here}/include")
  target_link_libraries(${screens}
    PUBLIC Quillon::${core} Quillon::common_ui Qt6::Widgets ${S_SCREEN_LIBS}
    PRIVATE Quillon::options ${S_SCREEN_PRIVATE_LIBS})

  set_property(GLOBAL APPEND PROPERTY QUILLON_SUBSYSTEMS ${name})
endfunction()
