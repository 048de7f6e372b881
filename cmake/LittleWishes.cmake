# Helpers shared by every module's CMakeLists.txt.
#
#   lw_module(NAME [FOLDERS dir...] [DEPS target...])
#                                          shared library lw_NAME from the .cpp files of the current
#                                          folder (and of the FOLDERS given, relative to it: one library
#                                          for subsystems that call each other); include root is src/
#                                          ("engine/scene/scene.h"). Shared, so that components
#                                          registering themselves from static initialisers are always
#                                          loaded with their library. Linked with --no-undefined: a
#                                          module names in DEPS every module it calls, and no module
#                                          leaves a symbol for the executable to supply.
#   lw_test_support(NAME SOURCES f.cpp... DEPS target...)
#                                          shared library of components that only tests use; linked
#                                          into the tests that name it and into the test build of the
#                                          game (little-wishes-enginetest), never into the game.
#   lw_test(NAME SOURCES f.cpp... LIBS lw_x...)   a GoogleTest executable registered with CTest.
#   lw_link_whole(TARGET lw_x...)           links libraries so that every registration is kept.
#   lw_link_objects(TARGET lw_x...)         builds the modules' objects into TARGET itself (every
#                                          registration kept, no shared library needed at run time)
#                                          and links what the modules link outside the game.
#
# LW_ALL_MODULES lists every module (what the game links), LW_TEST_SUPPORT_MODULES the test-only
# libraries, LW_TEST_ONLY_SCENES the scenes that only tests load (the monkey leaves them alone; play
# scripts that load one run against the test build, which has the test-only components).

# Tests keep rasterised pictures in the build tree, never in the user's own cache.
set(LW_TEST_RASTER_CACHE "LW_RASTER_CACHE_DIR=${CMAKE_BINARY_DIR}/test-cache/raster")

set(LW_ALL_MODULES "" CACHE INTERNAL "")
set(LW_TEST_SUPPORT_MODULES "" CACHE INTERNAL "")
set(LW_TEST_ONLY_SCENES enginetest coretest filtertest)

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

# Every module resolves its own symbols: linking with --no-undefined turns a missing DEPS entry (or a
# cycle between modules) into a link error. Clang's sanitizer runtimes are linked only into
# executables, so sanitized clang builds (the fuzzers) leave those symbols open in libraries.
set(LW_NO_UNDEFINED ON)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND (LW_SANITIZE OR LW_FUZZ OR CMAKE_CXX_FLAGS MATCHES "sanitize"))
  set(LW_NO_UNDEFINED OFF)
endif()

# The browser build has no shared libraries: a module is a set of objects, all linked into the game.
function(lw_shared_library target)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS" ${ARGN})
  if(LW_WEB)
    add_library(${target} OBJECT ${L_SOURCES})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${L_DEPS})
    lw_warnings(${target})
    return()
  endif()
  add_library(${target} SHARED ${L_SOURCES})
  set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${L_DEPS})
  if(LW_NO_UNDEFINED)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  lw_warnings(${target})
endfunction()

function(lw_module name)
  cmake_parse_arguments(M "" "" "DEPS;FOLDERS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder IN LISTS M_FOLDERS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  if(NOT srcs)
    return()  # a module folder that has no sources yet
  endif()
  lw_shared_library(lw_${name} SOURCES ${srcs} DEPS ${M_DEPS})
  set(LW_ALL_MODULES ${LW_ALL_MODULES} lw_${name} CACHE INTERNAL "")
endfunction()

function(lw_test_support name)
  if(NOT LW_TESTS)
    return()
  endif()
  cmake_parse_arguments(S "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT S_SOURCES)
    return()
  endif()
  lw_shared_library(${name} SOURCES ${S_SOURCES} DEPS ${S_DEPS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/tests)
  set(LW_TEST_SUPPORT_MODULES ${LW_TEST_SUPPORT_MODULES} ${name} CACHE INTERNAL "")
endfunction()

function(lw_link_whole target)
  target_link_libraries(${target} PRIVATE ${ARGN})
  if(LW_WEB)
    return()  # object libraries: every object is linked
  endif()
  # Keep every listed library even when nothing refers to its symbols directly.
  target_link_options(${target} PRIVATE "LINKER:--no-as-needed")
endfunction()

function(lw_link_objects target)
  set(outside)
  foreach(module IN LISTS ARGN)
    get_target_property(type ${module} TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
      target_link_libraries(${target} PRIVATE ${module})
      continue()
    endif()
    target_sources(${target} PRIVATE $<TARGET_OBJECTS:${module}>)
    add_dependencies(${target} ${module})
    # What a module's users compile with, as if the module were linked.
    target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:${module},INTERFACE_COMPILE_DEFINITIONS>)
    get_target_property(deps ${module} LINK_LIBRARIES)
    foreach(dep IN LISTS deps)
      if(dep AND NOT dep MATCHES "lw_")  # another module (by name, alias or generator expression)
        list(APPEND outside ${dep})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES outside)
  target_link_libraries(${target} PRIVATE ${outside})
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
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;LW_ASSETS=${CMAKE_SOURCE_DIR}/assets;${LW_TEST_RASTER_CACHE}" TIMEOUT 300)
endfunction()
