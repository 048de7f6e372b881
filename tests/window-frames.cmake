# Runs the window loop for a moment over two scenes (--seconds, --tour) and checks that it quits the
# ordinary way: exit 0, the --timing lines in order, and the preferences saved in the data folder:
#   cmake -DEXE= -DASSETS= -DDATA= -P window-frames.cmake
file(REMOVE_RECURSE ${DATA})
execute_process(COMMAND ${EXE} --assets ${ASSETS} --data ${DATA} --scene level1 --seconds 0.3 --tour LevelMenu --timing
                RESULT_VARIABLE rc ERROR_VARIABLE err TIMEOUT 100)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the window loop did not end well (exit ${rc}): ${err}")
endif()
if(NOT err MATCHES "timing: first frame shown [0-9.]+ ms after start\n.*timing: scene level1 resident [0-9.]+ MiB.*\ntiming: scene LevelMenu resident.*\ntiming: quitting [0-9.]+ ms after start, [1-9][0-9]* frames")
  message(FATAL_ERROR "unexpected --timing report: ${err}")
endif()
if(NOT EXISTS ${DATA}/prefs.json)
  message(FATAL_ERROR "quitting did not save the preferences in ${DATA}")
endif()
