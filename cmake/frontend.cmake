# Builds the front end with Vite and turns its output into a C++ source:
# each file Brotli-compressed, plus the script hashes for the page policy.
# Runs again whenever a front-end source changes.

set(FRONTEND_DIR ${CMAKE_SOURCE_DIR}/frontend)
set(FRONTEND_DIST ${CMAKE_BINARY_DIR}/frontend-dist)
set(GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(EMBEDDED_ASSETS_CPP ${GENERATED_DIR}/embedded_assets.cpp)

find_program(NODE_EXECUTABLE node REQUIRED)

file(GLOB_RECURSE FRONTEND_SOURCES CONFIGURE_DEPENDS
  ${FRONTEND_DIR}/src/*
  ${FRONTEND_DIR}/public/*)
list(APPEND FRONTEND_SOURCES
  ${FRONTEND_DIR}/index.html
  ${FRONTEND_DIR}/package.json
  ${FRONTEND_DIR}/vite.config.ts
  ${FRONTEND_DIR}/scripts/embed-assets.mjs)

add_custom_command(
  OUTPUT ${EMBEDDED_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -E env
          ORLIX_WEB_ORIGIN=${ORLIX_WEB_ORIGIN}
          ORLIX_API_ORIGIN=${ORLIX_API_ORIGIN}
          ${NODE_EXECUTABLE} ${FRONTEND_DIR}/node_modules/vite/bin/vite.js build
          --outDir ${FRONTEND_DIST} --emptyOutDir --logLevel warn
  COMMAND ${NODE_EXECUTABLE} ${FRONTEND_DIR}/scripts/embed-assets.mjs ${FRONTEND_DIST} ${EMBEDDED_ASSETS_CPP}
  WORKING_DIRECTORY ${FRONTEND_DIR}
  DEPENDS ${FRONTEND_SOURCES}
  COMMENT "Building and embedding the front end"
  VERBATIM)
add_custom_target(frontend_assets DEPENDS ${EMBEDDED_ASSETS_CPP})
