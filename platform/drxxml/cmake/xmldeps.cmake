# libxml2 and libxslt, cross-built once from the Debian sources that
# scripts/deps.d/xml.sh unpacked under .deps/xml, as static libraries that
# export nothing (LIBXML_STATIC / LIBXSLT_STATIC). The command-line tools
# xmllint and xsltproc of the same build are kept for the benchmarks only.
include(${CMAKE_CURRENT_LIST_DIR}/xmlprojects.cmake)

# The system library behind the EXSLT crypto functions (CryptoAPI).
find_library(DRX_MINGW_ADVAPI32 NAMES libadvapi32.a advapi32 REQUIRED)

set(DRX_XML_PREFIX ${CMAKE_BINARY_DIR}/xmldeps)
set(DRX_LIBXML2_A ${DRX_XML_PREFIX}/lib/libxml2.a)
set(DRX_LIBXSLT_A ${DRX_XML_PREFIX}/lib/libxslt.a)
set(DRX_LIBEXSLT_A ${DRX_XML_PREFIX}/lib/libexslt.a)

drx_xml_projects(libxml2_build libxslt_build
  SOURCE ${CMAKE_SOURCE_DIR}/.deps/xml INSTALL ${DRX_XML_PREFIX} BUILD ${CMAKE_BINARY_DIR}/xmldeps-build PROGRAMS ON
  CRYPTO_LIBRARY ${DRX_MINGW_ADVAPI32}
  ARGS
    -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX=${DRX_XML_PREFIX}
    -DCMAKE_INSTALL_LIBDIR=lib
    "-DCMAKE_C_FLAGS=-DLIBXML_STATIC -DLIBXSLT_STATIC -DLIBEXSLT_STATIC -w"
    -DCMAKE_EXE_LINKER_FLAGS=-static
    -DBUILD_SHARED_LIBS=OFF)

add_library(drx_libxml2 STATIC IMPORTED GLOBAL)
set_target_properties(drx_libxml2 PROPERTIES IMPORTED_LOCATION ${DRX_LIBXML2_A}
  INTERFACE_INCLUDE_DIRECTORIES "${DRX_XML_PREFIX}/include/libxml2;${DRX_XML_PREFIX}/include"
  INTERFACE_COMPILE_DEFINITIONS "LIBXML_STATIC;LIBXSLT_STATIC;LIBEXSLT_STATIC"
  INTERFACE_LINK_LIBRARIES "ws2_32")
add_dependencies(drx_libxml2 libxml2_build)
add_library(drx_libxslt STATIC IMPORTED GLOBAL)
set_target_properties(drx_libxslt PROPERTIES IMPORTED_LOCATION ${DRX_LIBXSLT_A}
  INTERFACE_LINK_LIBRARIES drx_libxml2)
add_dependencies(drx_libxslt libxslt_build)
