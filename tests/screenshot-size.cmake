# Takes a screenshot with --windowed and checks the picture's size (the PNG header's width and
# height):  cmake -DEXE= -DASSETS= -DOUT= -P screenshot-size.cmake
file(REMOVE ${OUT})
execute_process(COMMAND ${EXE} --assets ${ASSETS} --data ${OUT}.data --scene mainMenu --windowed 800x600 --after 0.2
                        --screenshot ${OUT} RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT EXISTS ${OUT})
  message(FATAL_ERROR "no screenshot (exit ${rc}): ${err}")
endif()
file(READ ${OUT} header OFFSET 16 LIMIT 8 HEX)
if(NOT header STREQUAL "0000032000000258")
  message(FATAL_ERROR "the screenshot is not 800x600: width and height ${header}")
endif()
