# The browser build (emscripten): only the game, its libraries from the prefix that scripts/web-libs
# builds (LW_WEB_PREFIX: include/, lib/), and the page in the build folder:
#
#   index.html          the page (web/shell.html)
#   little-wishes.js    the module's loader, with web/linebreak.js and web/pre.js in front
#   little-wishes.wasm  the game
#   little-wishes.data  assets/ (without the test scenes and READMEs) and the UI font subset at
#   little-wishes-data.js   /fonts/ui.otf, with its loader
#   tests.data          tests/play/ at /tests/play, loaded by the page only for a play script
#   tests-data.js
#
# Configure with emcmake: emcmake cmake -S . -B build/web -DLW_WEB=ON -DLW_WEB_PREFIX=<prefix>
if(NOT EMSCRIPTEN)
  message(FATAL_ERROR "LW_WEB=ON needs the emscripten toolchain (configure with emcmake cmake ...)")
endif()
set(LW_WEB_PREFIX "" CACHE PATH "The web libraries' prefix (the last line that scripts/web-libs prints)")
if(NOT LW_WEB_PREFIX OR NOT EXISTS "${LW_WEB_PREFIX}/include/SDL2/SDL.h")
  message(FATAL_ERROR "LW_WEB_PREFIX='${LW_WEB_PREFIX}' holds no include/SDL2/SDL.h: run scripts/web-libs and pass its prefix")
endif()
set(LW_TESTS OFF CACHE BOOL "" FORCE)
set(LW_BENCH OFF CACHE BOOL "" FORCE)
set(LW_FUZZ OFF CACHE BOOL "" FORCE)
set(LW_SANITIZE OFF CACHE BOOL "" FORCE)

# Exceptions (the JSON reader throws) as WebAssembly exceptions: no JavaScript in between.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)
# emscripten's C++ library has coroutines under their pre-standard name only (engine/scene/routine.h).
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fcoroutines-ts> $<$<COMPILE_LANGUAGE:CXX>:-Wno-deprecated-experimental-coroutine>)

# The prefix's static libraries as the targets the modules name on the desktop.
function(lw_web_library target)
  cmake_parse_arguments(L "" "" "LIBS;INCLUDES" ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(files)
  foreach(lib IN LISTS L_LIBS)
    set(f "${LW_WEB_PREFIX}/lib/lib${lib}.a")
    if(NOT EXISTS "${f}")
      message(FATAL_ERROR "the web libraries' prefix ${LW_WEB_PREFIX} has no lib/lib${lib}.a (run scripts/web-libs)")
    endif()
    list(APPEND files "${f}")
  endforeach()
  set(incs "${LW_WEB_PREFIX}/include")
  foreach(inc IN LISTS L_INCLUDES)
    list(APPEND incs "${LW_WEB_PREFIX}/include/${inc}")
  endforeach()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${incs}" INTERFACE_LINK_LIBRARIES "${files}")
endfunction()

lw_web_library(PkgConfig::SDL2 LIBS SDL2 INCLUDES SDL2)
# The JavaScript helpers SDL's browser audio calls, when the prefix has them.
if(EXISTS "${LW_WEB_PREFIX}/lib/sdl2-web.js")
  set_property(TARGET PkgConfig::SDL2 APPEND PROPERTY INTERFACE_LINK_OPTIONS "--js-library=${LW_WEB_PREFIX}/lib/sdl2-web.js")
endif()
lw_web_library(PkgConfig::SDL2_IMAGE LIBS SDL2_image INCLUDES SDL2)
lw_web_library(PkgConfig::SDL2_MIXER LIBS SDL2_mixer INCLUDES SDL2)
lw_web_library(PkgConfig::SDL2_TTF LIBS SDL2_ttf freetype INCLUDES SDL2 freetype2)
lw_web_library(box2d::box2d LIBS box2d)
# GLES2 comes with emscripten; fontconfig and ICU have the browser's stand-ins (engine/ui/text.cpp).
add_library(PkgConfig::GLES2 INTERFACE IMPORTED GLOBAL)
add_library(PkgConfig::FONTCONFIG INTERFACE IMPORTED GLOBAL)
add_library(PkgConfig::ICU INTERFACE IMPORTED GLOBAL)

# nlohmann-json is header-only: its Debian headers, seen through a folder of their own so that
# the rest of /usr/include stays out of the browser build.
find_path(LW_NLOHMANN_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT LW_NLOHMANN_DIR)
  message(FATAL_ERROR "nlohmann/json.hpp not found in /usr/include (install nlohmann-json3-dev)")
endif()
set(lw_json_inc "${CMAKE_BINARY_DIR}/json-include")
file(MAKE_DIRECTORY "${lw_json_inc}")
file(CREATE_LINK "${LW_NLOHMANN_DIR}/nlohmann" "${lw_json_inc}/nlohmann" SYMBOLIC)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${lw_json_inc}")

# The page and its data, made with the game.
function(lw_web_page target)
  set(out ${CMAKE_BINARY_DIR})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME little-wishes SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${out})
  target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/app/web.cpp)
  set(pre ${CMAKE_SOURCE_DIR}/web/linebreak.js ${CMAKE_SOURCE_DIR}/web/pre.js)
  target_link_options(${target} PRIVATE
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sFORCE_FILESYSTEM=1
    -sMIN_WEBGL_VERSION=1 -sMAX_WEBGL_VERSION=1 -sEXIT_RUNTIME=0 -sEXPORTED_RUNTIME_METHODS=[]
    -lidbfs.js --pre-js=${CMAKE_SOURCE_DIR}/web/linebreak.js --pre-js=${CMAKE_SOURCE_DIR}/web/pre.js)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${pre})

  find_package(Python3 COMPONENTS Interpreter REQUIRED)
  set(packager "${EMSCRIPTEN_ROOT_PATH}/tools/file_packager.py")
  if(NOT EXISTS "${packager}")
    set(packager /usr/share/emscripten/tools/file_packager.py)
  endif()
  # The UI font: the CJK face cut down to the characters the game writes.
  set(font ${out}/fonts/ui.otf)
  file(GLOB_RECURSE lw_texts CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/lang/*.txt ${CMAKE_SOURCE_DIR}/assets/scenes/*.json)
  add_custom_command(OUTPUT ${font}
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tools/web-font ${CMAKE_SOURCE_DIR} ${font}
    DEPENDS ${CMAKE_SOURCE_DIR}/tools/web-font ${lw_texts}
    COMMENT "UI font subset for the page" VERBATIM)
  file(GLOB_RECURSE lw_assets CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/assets/*)
  add_custom_command(OUTPUT ${out}/little-wishes.data ${out}/little-wishes-data.js
    COMMAND ${Python3_EXECUTABLE} ${packager} ${out}/little-wishes.data
            --preload ${CMAKE_SOURCE_DIR}/assets@/assets ${out}/fonts@/fonts
            --exclude "*/README.md" "*/desktop" "*/enginetest.json" "*/coretest.json" "*/filtertest.json"
            --js-output=${out}/little-wishes-data.js > /dev/null
    DEPENDS ${lw_assets} ${font} COMMENT "Packing the game's data" VERBATIM)
  file(GLOB_RECURSE lw_plays CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/play/*)
  add_custom_command(OUTPUT ${out}/tests.data ${out}/tests-data.js
    COMMAND ${Python3_EXECUTABLE} ${packager} ${out}/tests.data
            --preload ${CMAKE_SOURCE_DIR}/tests/play@/tests/play --exclude "*/README.md"
            --js-output=${out}/tests-data.js > /dev/null
    DEPENDS ${lw_plays} COMMENT "Packing the play scripts" VERBATIM)
  add_custom_command(OUTPUT ${out}/index.html
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/shell.html ${out}/index.html
    DEPENDS ${CMAKE_SOURCE_DIR}/web/shell.html VERBATIM)
  add_custom_target(${target}-page ALL DEPENDS ${out}/index.html ${out}/little-wishes.data ${out}/tests.data)
endfunction()
