# What `cmake --install` puts under the prefix, and the Debian package CPack makes of it
# (`cpack -G DEB` in a build folder):
#
#   bin/little-wishes                              the game: one binary that carries its modules
#                                                  (lw_app_executable), so no library of ours
#   share/little-wishes/assets/                    scenes, sprites, sounds, languages, config, shaders
#   share/applications/little-wishes.desktop       the desktop entry
#   share/icons/hicolor/{256x256,scalable}/apps/   the icon
#
# The game finds its assets from where it runs (`<bin>/../share/little-wishes/assets`). The test build
# of the game, the test-support libraries, the test-only scenes and shaders, the tests and the
# benchmarks are not installed. `cmake --install --strip` (and the package, always) drops the symbols.

# Fixed folders, not GNUInstallDirs' settable ones: the game looks for its assets at exactly this
# place relative to itself (engine::Assets::searchedRoots).
install(TARGETS little-wishes RUNTIME DESTINATION bin COMPONENT game)

# The assets as the game reads them; the notes for their authors and what only the tests load stay
# behind.
set(lw_test_scene_files)
foreach(scene IN LISTS LW_TEST_ONLY_SCENES)
  list(APPEND lw_test_scene_files PATTERN "scenes/${scene}.json" EXCLUDE)
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION share/little-wishes/assets COMPONENT assets
        PATTERN "desktop" EXCLUDE
        PATTERN "*.md" EXCLUDE
        PATTERN "sprites/characters.txt" EXCLUDE
        PATTERN "shaders/test" EXCLUDE
        ${lw_test_scene_files})

install(FILES ${CMAKE_SOURCE_DIR}/assets/desktop/little-wishes.desktop
        DESTINATION share/applications COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/assets/icon/little-wishes.png
        DESTINATION share/icons/hicolor/256x256/apps COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/assets/icon/little-wishes.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT game)

# The Debian package. Its Depends are what dpkg-shlibdeps finds the game linked against, and the
# font the game draws every language with (found through fontconfig at run time).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME little-wishes)
set(CPACK_PACKAGE_VENDOR "Little Wishes")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Little Wishes maintainers <maintainers@users.noreply.c-seed-bfba3e5c.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "casual puzzle game of a little girl's wishes")
set(CPACK_PACKAGE_DESCRIPTION
    "Little Wishes is a casual 2D puzzle game: twenty small illustrated rooms,\n"
    "a girl with wishes, and the things you tap, pick up and drag to make them\n"
    "come true. In English, Chinese (simplified and traditional), Japanese and\n"
    "Korean.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-noto-cjk")
# Store links open in the player's browser through xdg-open.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-utils")
set(CPACK_DEB_COMPONENT_INSTALL OFF)
include(CPack)
