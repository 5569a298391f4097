# A cross build for Windows runs its programs under Wine: CMake prepends the
# emulator to every test and to every build step that runs one of them. The
# build tree has its own Wine session folder: the prefix, made once when the
# tree is built, and the display and wineserver of a test run.

find_program(ORLIX_WINE_LOADER NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(ORLIX_WINESERVER NAMES wineserver64 wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_program(ORLIX_XVFB Xvfb NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(ORLIX_WINE_SESSION ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine/run-under-wine.sh ${ORLIX_WINE_LOADER} ${ORLIX_WINE_SESSION})

# The first start of Wine in a prefix sets it up (20 to 40 s); later starts
# reuse it. No display: nothing of the set-up needs one.
set(ORLIX_WINE_PREFIX_STAMP ${ORLIX_WINE_SESSION}/prefix/system.reg)
add_custom_command(
  OUTPUT ${ORLIX_WINE_PREFIX_STAMP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORLIX_WINE_SESSION}
  COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot -i
  COMMAND ${CMAKE_COMMAND} -E env WINEPREFIX=${ORLIX_WINE_SESSION}/prefix ${ORLIX_WINESERVER} -w
  COMMENT "Creating the Wine prefix of this build tree"
  VERBATIM)
add_custom_target(orlix_wine_prefix ALL DEPENDS ${ORLIX_WINE_PREFIX_STAMP})
