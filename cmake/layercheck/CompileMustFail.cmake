# Run by the layer_<target> tests (cmake -P): builds UNIT and passes only
# when the compiler stops because <QWidget> cannot be found.
execute_process(
  COMMAND "${CMAKE_COMMAND}" --build "${BUILD_DIR}" --target "${UNIT}" --config "${CONFIG}"
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(result EQUAL 0)
  message(FATAL_ERROR
    "${LAYER} is Core-only, yet a file including <QWidget> compiles with what it links: "
    "it, or a library it links, brings in Qt Widgets.")
elseif(output MATCHES "QWidget[^\n]*(No such file|not found)")
  message(STATUS "${LAYER}: <QWidget> is out of reach, as it should be")
else()
  message(FATAL_ERROR "The check of ${LAYER} failed for another reason than the missing "
                      "widget header:\n${output}")
endif()
