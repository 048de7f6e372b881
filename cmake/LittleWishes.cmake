# Helpers shared by every module's CMakeLists.txt.
#
#   lw_module(NAME [DEPS target...])       shared library lw_NAME from the .cpp files of the current
#                                          folder; include root is src/ ("engine/scene/scene.h").
#                                          Shared, so that components registering themselves from
#                                          static initialisers are always loaded with their library.
#   lw_test(NAME SOURCES f.cpp... LIBS lw_x...)   a GoogleTest executable registered with CTest.
#   lw_link_whole(TARGET lw_x...)           links libraries so that every registration is kept.

set(LW_ALL_MODULES "" CACHE INTERNAL "")

function(lw_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-unused-parameter -Wno-missing-field-initializers)
  if(LW_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

if(LW_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

function(lw_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()  # a module folder that has no sources yet
  endif()
  add_library(lw_${name} SHARED ${srcs})
  set_target_properties(lw_${name} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  target_include_directories(lw_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(lw_${name} PUBLIC ${M_DEPS})
  lw_warnings(lw_${name})
  set(LW_ALL_MODULES ${LW_ALL_MODULES} lw_${name} CACHE INTERNAL "")
endfunction()

function(lw_link_whole target)
  target_link_libraries(${target} PRIVATE ${ARGN})
  # Keep every listed library even when nothing refers to its symbols directly.
  target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
endfunction()

function(lw_test name)
  if(NOT LW_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  foreach(src IN LISTS T_SOURCES)
    if(NOT EXISTS ${src})
      message(WARNING "test ${name} skipped: ${src} does not exist")
      return()
    endif()
  endforeach()
  add_executable(${name} ${T_SOURCES})
  lw_warnings(${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  lw_link_whole(${name} ${T_LIBS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE LW_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LW_ASSETS=${CMAKE_SOURCE_DIR}/assets" TIMEOUT 300)
endfunction()
