# The application's picture, drawn at build time by one script into every
# file that shows it: the default window icon's pixels, the packaging icons
# in icons/, and the Windows executable's icon (icons/icon.ico).

find_program(NODE_EXECUTABLE node REQUIRED)

set(ORLIX_ICONS_DIR ${CMAKE_BINARY_DIR}/icons)
set(ORLIX_WINDOW_ICON_INC ${CMAKE_BINARY_DIR}/generated/window_icon_pixels.inc)
set(ORLIX_ICON_FILES
  ${ORLIX_ICONS_DIR}/32x32.png
  ${ORLIX_ICONS_DIR}/128x128.png
  ${ORLIX_ICONS_DIR}/128x128@2x.png
  ${ORLIX_ICONS_DIR}/icon.icns
  ${ORLIX_ICONS_DIR}/icon.ico)
add_custom_command(
  OUTPUT ${ORLIX_ICON_FILES} ${ORLIX_WINDOW_ICON_INC}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/resources/icons/make_icons.mjs ${ORLIX_ICONS_DIR} ${ORLIX_WINDOW_ICON_INC}
  DEPENDS ${CMAKE_SOURCE_DIR}/resources/icons/make_icons.mjs
  COMMENT "Drawing the application icons"
  VERBATIM)
add_custom_target(orlix_icons DEPENDS ${ORLIX_ICON_FILES} ${ORLIX_WINDOW_ICON_INC})

if(WIN32)
  # The executable's resources: icon, version and (with MinGW's resource
  # compiler) the application manifest; the MSVC linker takes the manifest
  # as a source file of the target instead.
  enable_language(RC)
  set(ORLIX_WINDOWS_MANIFEST ${CMAKE_SOURCE_DIR}/resources/windows/app.manifest)
  set(ORLIX_WINDOWS_RC ${CMAKE_BINARY_DIR}/generated/app.rc)
  configure_file(${CMAKE_SOURCE_DIR}/resources/windows/app.rc.in ${ORLIX_WINDOWS_RC} @ONLY)
  set_source_files_properties(${ORLIX_WINDOWS_RC} PROPERTIES OBJECT_DEPENDS "${ORLIX_ICONS_DIR}/icon.ico;${ORLIX_WINDOWS_MANIFEST}")

  # Gives a Windows executable the client's resources.
  function(orlix_add_windows_resources target)
    target_sources(${target} PRIVATE ${ORLIX_WINDOWS_RC})
    add_dependencies(${target} orlix_icons)
    if(MSVC)
      target_sources(${target} PRIVATE ${ORLIX_WINDOWS_MANIFEST})
    else()
      set_property(SOURCE ${ORLIX_WINDOWS_RC} APPEND PROPERTY COMPILE_DEFINITIONS ORLIX_EMBED_MANIFEST)
    endif()
  endfunction()
endif()
