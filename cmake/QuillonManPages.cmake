# Writes the man pages of quillon-cli into OUT: quillon-cli.1.gz from
# "quillon-cli --help", and quillon-cli-COMMAND.1.gz for each command the help
# lists, from that command's entry (USAGE cuts it out). Run with cmake -P
# after quillon-cli is built:
#   -DCLI=quillon-cli -DOUT=folder -DHELP2MAN=help2man -DGZIP=gzip -DUSAGE=command-usage.sh
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")

execute_process(COMMAND "${CLI}" --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${CLI} --help failed: ${rc}")
endif()

# The commands: the entries "  name ..." of the help, without "help, --help".
# (Matched in the whole text: its brackets would upset a CMake list of lines.)
string(REGEX MATCHALL "\n  [a-z][a-z-]*[ \n]" entries "${help}")
set(commands)
foreach(entry IN LISTS entries)
  string(STRIP "${entry}" name)
  list(APPEND commands "${name}")
endforeach()
list(REMOVE_DUPLICATES commands)
if(NOT commands)
  message(FATAL_ERROR "no commands found in the help of ${CLI}")
endif()

# help2man puts the build day into the page unless SOURCE_DATE_EPOCH is set;
# a fixed day keeps rebuilt pages the same.
function(make_page page name program help_option)
  execute_process(
    COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${name}"
            "--help-option=${help_option}" "--version-option=--version"
            "--output=${OUT}/${page}.1" "${program}"
    RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "help2man for ${page}: ${err}")
  endif()
  execute_process(COMMAND "${GZIP}" -9nf "${OUT}/${page}.1" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip of ${page}.1 failed")
  endif()
endfunction()

make_page(quillon-cli "end-of-day data in MetaStock folders from the command line" "${CLI}" "--help")
foreach(command IN LISTS commands)
  # The page's one-line name: the first sentence of the command's text.
  execute_process(COMMAND sh "${USAGE}" "${CLI}" "${command}" OUTPUT_VARIABLE usage)
  string(REGEX REPLACE "^[^\n]*\n(  or:[^\n]*\n)*\n" "" text "${usage}")
  string(REGEX REPLACE "\n *" " " text "${text}")
  string(REGEX MATCH "^[^.:;(]*" summary "${text}")
  string(STRIP "${summary}" summary)
  string(SUBSTRING "${summary}" 0 1 first)
  string(SUBSTRING "${summary}" 1 -1 rest)
  string(TOLOWER "${first}" first)
  set(summary "${first}${rest}")
  make_page(quillon-cli-${command} "${summary}" "sh ${USAGE} ${CLI}" "${command}")
endforeach()
file(WRITE "${OUT}/stamp" "${commands}\n")
