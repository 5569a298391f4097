# The libraries of the whole client. Debian finds ICU and Brotli through
# pkg-config; vcpkg on Windows through their CMake packages. Either way the
# modules link orlix::icu and orlix::brotli.

find_package(nlohmann_json 3.10 REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network WebEngineCore WebEngineWidgets WebChannel)
find_package(GTest REQUIRED)

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND AND NOT MSVC)
  pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
  pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc)
  set(ORLIX_ICU_TARGET PkgConfig::ICU)
  set(ORLIX_BROTLI_TARGET PkgConfig::BROTLI)
else()
  find_package(ICU REQUIRED COMPONENTS uc dt)
  find_package(unofficial-brotli CONFIG REQUIRED)
  set(ORLIX_ICU_TARGET ICU::uc)
  set(ORLIX_BROTLI_TARGET unofficial::brotli::brotlidec)
endif()

add_library(orlix_icu INTERFACE)
# A program with the property ORLIX_STATIC_ICU links ICU's archives instead:
# the simulated machine's tools, started a dozen times a check cycle, whose
# start-up is mostly the relocation of the shared ICU.
set(static_icu "$<BOOL:$<TARGET_PROPERTY:ORLIX_STATIC_ICU>>")
if(PKG_CONFIG_FOUND AND NOT MSVC)
  pkg_get_variable(ICU_LIBRARY_DIR icu-uc libdir)
  target_link_libraries(orlix_icu INTERFACE
    "$<${static_icu}:${ICU_LIBRARY_DIR}/libicuuc.a>" "$<${static_icu}:${ICU_LIBRARY_DIR}/libicudata.a>"
    "$<${static_icu}:${CMAKE_DL_LIBS}>" "$<$<NOT:${static_icu}>:${ORLIX_ICU_TARGET}>")
else()
  target_link_libraries(orlix_icu INTERFACE ${ORLIX_ICU_TARGET})
endif()
add_library(orlix::icu ALIAS orlix_icu)
add_library(orlix::icu_headers ALIAS orlix_icu)

add_library(orlix_brotli INTERFACE)
target_link_libraries(orlix_brotli INTERFACE ${ORLIX_BROTLI_TARGET})
add_library(orlix::brotli ALIAS orlix_brotli)
