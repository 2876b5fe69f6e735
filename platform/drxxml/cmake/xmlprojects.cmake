# drx_xml_projects(XML_TARGET XSLT_TARGET SOURCE dir INSTALL prefix BUILD dir
#                  PROGRAMS ON|OFF ARGS cmake-args...)
# libxml2 and libxslt as two external projects, static, from the Debian
# sources under SOURCE (scripts/deps.d/xml.sh), with the features the XML
# library uses: FTP, catalogs, plug-in modules, iconv, ICU, zlib, lzma, python, the
# debugger and the profiler are off. HTTP is built in; the XML library
# decides which reads may use it. CRYPTO_LIBRARY (optional) turns on the
# EXSLT crypto functions: on Windows libexslt implements them on the
# system's crypto API (advapi32), but its build asks for gcrypt whenever
# the option is on, so the find module's cache entries are pointed at the
# system library instead (no gcrypt.h exists there, so the gcrypt code
# stays out). ARGS carry the compiler, flags and install prefix of the
# one build.
include(ExternalProject)

function(drx_xml_projects xml_target xslt_target)
  cmake_parse_arguments(P "" "SOURCE;INSTALL;BUILD;PROGRAMS;CRYPTO_LIBRARY" "ARGS" ${ARGN})
  set(crypto -DLIBXSLT_WITH_CRYPTO=OFF)
  if(P_CRYPTO_LIBRARY)
    get_filename_component(crypto_dir ${P_CRYPTO_LIBRARY} DIRECTORY)
    set(crypto -DLIBXSLT_WITH_CRYPTO=ON -DGCRYPT_LIBRARY_RELEASE=${P_CRYPTO_LIBRARY}
        -DGCRYPT_INCLUDE_DIRS=${crypto_dir})
  endif()
  if(NOT EXISTS ${P_SOURCE}/libxml2/src/CMakeLists.txt OR NOT EXISTS ${P_SOURCE}/libxslt/src/CMakeLists.txt)
    message(FATAL_ERROR "libxml2/libxslt sources missing under ${P_SOURCE}: run scripts/deps.sh")
  endif()
  ExternalProject_Add(${xml_target}
    SOURCE_DIR ${P_SOURCE}/libxml2/src
    BINARY_DIR ${P_BUILD}/libxml2
    INSTALL_DIR ${P_INSTALL}
    CMAKE_ARGS ${P_ARGS}
      -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_HTTP=ON -DLIBXML2_WITH_MODULES=OFF -DLIBXML2_WITH_CATALOG=OFF
      -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF
      -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=${P_PROGRAMS}
      -DLIBXML2_WITH_DOCB=OFF
    BUILD_BYPRODUCTS ${P_INSTALL}/lib/libxml2.a
    UPDATE_COMMAND "" PATCH_COMMAND ""
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
  ExternalProject_Add(${xslt_target}
    DEPENDS ${xml_target}
    SOURCE_DIR ${P_SOURCE}/libxslt/src
    BINARY_DIR ${P_BUILD}/libxslt
    INSTALL_DIR ${P_INSTALL}
    CMAKE_ARGS ${P_ARGS}
      -DLibXml2_DIR=${P_INSTALL}/lib/cmake/libxml2-2.9.14
      -DLIBXSLT_WITH_MODULES=OFF -DLIBXSLT_WITH_PYTHON=OFF -DLIBXSLT_WITH_TESTS=OFF
      ${crypto} -DLIBXSLT_WITH_DEBUGGER=OFF -DLIBXSLT_WITH_PROFILER=OFF
      -DLIBXSLT_WITH_PROGRAMS=${P_PROGRAMS}
    BUILD_BYPRODUCTS ${P_INSTALL}/lib/libxslt.a ${P_INSTALL}/lib/libexslt.a
    UPDATE_COMMAND "" PATCH_COMMAND ""
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
  file(MAKE_DIRECTORY ${P_INSTALL}/include/libxml2)
endfunction()
