# libxml2 and libxslt, cross-built once from the Debian sources that
# scripts/deps.d/xml.sh unpacked under .deps/xml, as static libraries that
# export nothing (LIBXML_STATIC / LIBXSLT_STATIC). FTP, HTTP, plug-in
# modules, iconv, zlib, lzma and python are off. The command-line tools
# xmllint and xsltproc of the same build are kept for the benchmarks only.
include(ExternalProject)

set(DRX_XML_SRC ${CMAKE_SOURCE_DIR}/.deps/xml)
set(DRX_XML_PREFIX ${CMAKE_BINARY_DIR}/xmldeps)
if(NOT EXISTS ${DRX_XML_SRC}/libxml2/src/CMakeLists.txt OR NOT EXISTS ${DRX_XML_SRC}/libxslt/src/CMakeLists.txt)
  message(FATAL_ERROR "libxml2/libxslt sources missing under ${DRX_XML_SRC}: run scripts/deps.sh")
endif()

set(drx_xml_common_args
  -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-w64.cmake
  -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_INSTALL_PREFIX=${DRX_XML_PREFIX}
  -DCMAKE_INSTALL_LIBDIR=lib
  "-DCMAKE_C_FLAGS=-DLIBXML_STATIC -DLIBXSLT_STATIC -DLIBEXSLT_STATIC -w"
  -DCMAKE_EXE_LINKER_FLAGS=-static
  -DBUILD_SHARED_LIBS=OFF)

set(DRX_LIBXML2_A ${DRX_XML_PREFIX}/lib/libxml2.a)
set(DRX_LIBXSLT_A ${DRX_XML_PREFIX}/lib/libxslt.a)
set(DRX_LIBEXSLT_A ${DRX_XML_PREFIX}/lib/libexslt.a)

ExternalProject_Add(libxml2_build
  SOURCE_DIR ${DRX_XML_SRC}/libxml2/src
  BINARY_DIR ${CMAKE_BINARY_DIR}/xmldeps-build/libxml2
  INSTALL_DIR ${DRX_XML_PREFIX}
  CMAKE_ARGS ${drx_xml_common_args}
    -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_MODULES=OFF
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=ON
    -DLIBXML2_WITH_DOCB=OFF
  BUILD_BYPRODUCTS ${DRX_LIBXML2_A}
  UPDATE_COMMAND "" PATCH_COMMAND ""
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

ExternalProject_Add(libxslt_build
  DEPENDS libxml2_build
  SOURCE_DIR ${DRX_XML_SRC}/libxslt/src
  BINARY_DIR ${CMAKE_BINARY_DIR}/xmldeps-build/libxslt
  INSTALL_DIR ${DRX_XML_PREFIX}
  CMAKE_ARGS ${drx_xml_common_args}
    -DLibXml2_DIR=${DRX_XML_PREFIX}/lib/cmake/libxml2-2.9.14
    -DLIBXSLT_WITH_MODULES=OFF -DLIBXSLT_WITH_PYTHON=OFF -DLIBXSLT_WITH_TESTS=OFF
    -DLIBXSLT_WITH_CRYPTO=OFF -DLIBXSLT_WITH_DEBUGGER=OFF -DLIBXSLT_WITH_PROFILER=OFF
    -DLIBXSLT_WITH_PROGRAMS=ON
  BUILD_BYPRODUCTS ${DRX_LIBXSLT_A} ${DRX_LIBEXSLT_A}
  UPDATE_COMMAND "" PATCH_COMMAND ""
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

file(MAKE_DIRECTORY ${DRX_XML_PREFIX}/include/libxml2)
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
