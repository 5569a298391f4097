# The libraries of the Windows platform build with MinGW-w64, which has no
# Windows build of Qt, libcurl, OpenSSL, Brotli or ICU here. Header-only
# libraries come from the build machine's own headers (their folders only,
# linked into the build tree, never the whole system include folder), and
# GoogleTest is built from Debian's sources with the cross compiler.

function(orlix_host_header_folder folder probe)
  find_path(ORLIX_HOST_${folder}_PARENT ${folder}/${probe}
    PATHS /usr/include /usr/local/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/host-headers)
  file(CREATE_LINK ${ORLIX_HOST_${folder}_PARENT}/${folder} ${CMAKE_BINARY_DIR}/host-headers/${folder} SYMBOLIC)
endfunction()

orlix_host_header_folder(nlohmann json.hpp)
# ICU's UTF-8 and UTF-16 macros are plain header code; no ICU function or
# data is linked.
orlix_host_header_folder(unicode utf8.h)

add_library(orlix_host_headers INTERFACE)
target_include_directories(orlix_host_headers SYSTEM INTERFACE ${CMAKE_BINARY_DIR}/host-headers)
add_library(nlohmann_json::nlohmann_json ALIAS orlix_host_headers)
add_library(orlix::icu_headers ALIAS orlix_host_headers)

set(ORLIX_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources built with the cross compiler")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Its build defines GTest::gtest and GTest::gtest_main.
add_subdirectory(${ORLIX_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
