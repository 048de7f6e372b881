# Runs one play script and checks its exit code and output:
#   cmake -DEXE= -DSCRIPT= -DEXPECT= -DASSETS= -P run-play.cmake
# Lines of the script starting with "#> " are text the output must contain (after the folder of
# the script is cut from the file names).
execute_process(COMMAND ${EXE} --headless --assets ${ASSETS} --script ${SCRIPT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
get_filename_component(dir ${SCRIPT} DIRECTORY)
string(REPLACE "${dir}/" "" shown "${out}")
message("${shown}")
if(NOT rc STREQUAL "${EXPECT}")
  message("${err}")
  message(FATAL_ERROR "${SCRIPT}: exit code ${rc}, expected ${EXPECT}")
endif()
if(NOT EXISTS ${SCRIPT} OR IS_DIRECTORY ${SCRIPT} OR NOT SCRIPT MATCHES "\\.play$")
  return()  # a script that is not one (the tests of what the game refuses to read)
endif()
file(STRINGS ${SCRIPT} wanted REGEX "^#> ")
foreach(line IN LISTS wanted)
  string(SUBSTRING "${line}" 3 -1 text)
  string(FIND "${shown}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${SCRIPT}: the output lacks: ${text}")
  endif()
endforeach()
