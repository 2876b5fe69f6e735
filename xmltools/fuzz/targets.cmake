# The byte-code loader of the XML library's virtual machine, natively.
# It sits on libxml2 (and its headers on libxslt's), so both are built
# here once, natively and under the same sanitizers, from the sources the
# Windows build uses; the stamps of that build keep later builds idle.
include(ExternalProject)
set(drxxml ${DRX_REPO}/platform/drxxml)
set(xml_src ${DRX_REPO}/.deps/xml)
set(xml_prefix ${CMAKE_BINARY_DIR}/xmldeps-native)
if(NOT EXISTS ${xml_src}/libxml2/src/CMakeLists.txt OR NOT EXISTS ${xml_src}/libxslt/src/CMakeLists.txt)
  message(FATAL_ERROR "libxml2/libxslt sources missing under ${xml_src}: run scripts/deps.sh")
endif()
set(xml_flags "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1 -w")
set(xml_args
  -G Ninja
  -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
  -DCMAKE_BUILD_TYPE=
  -DCMAKE_INSTALL_PREFIX=${xml_prefix}
  -DCMAKE_INSTALL_LIBDIR=lib
  "-DCMAKE_C_FLAGS=${xml_flags}"
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"
  -DBUILD_SHARED_LIBS=OFF)
ExternalProject_Add(native_libxml2
  SOURCE_DIR ${xml_src}/libxml2/src
  BINARY_DIR ${CMAKE_BINARY_DIR}/xmldeps-native-build/libxml2
  INSTALL_DIR ${xml_prefix}
  CMAKE_ARGS ${xml_args}
    -DLIBXML2_WITH_FTP=OFF -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_MODULES=OFF
    -DLIBXML2_WITH_ICONV=OFF -DLIBXML2_WITH_ICU=OFF -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF
    -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF -DLIBXML2_WITH_PROGRAMS=OFF
    -DLIBXML2_WITH_DOCB=OFF
  BUILD_BYPRODUCTS ${xml_prefix}/lib/libxml2.a
  UPDATE_COMMAND "" PATCH_COMMAND ""
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
ExternalProject_Add(native_libxslt
  DEPENDS native_libxml2
  SOURCE_DIR ${xml_src}/libxslt/src
  BINARY_DIR ${CMAKE_BINARY_DIR}/xmldeps-native-build/libxslt
  INSTALL_DIR ${xml_prefix}
  CMAKE_ARGS ${xml_args}
    -DLibXml2_DIR=${xml_prefix}/lib/cmake/libxml2-2.9.14
    -DLIBXSLT_WITH_MODULES=OFF -DLIBXSLT_WITH_PYTHON=OFF -DLIBXSLT_WITH_TESTS=OFF
    -DLIBXSLT_WITH_CRYPTO=OFF -DLIBXSLT_WITH_DEBUGGER=OFF -DLIBXSLT_WITH_PROFILER=OFF
    -DLIBXSLT_WITH_PROGRAMS=OFF
  BUILD_BYPRODUCTS ${xml_prefix}/lib/libxslt.a
  UPDATE_COMMAND "" PATCH_COMMAND ""
  LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
file(MAKE_DIRECTORY ${xml_prefix}/include/libxml2)

drx_fuzz_target(stylevm_bytecode SOURCES ${CMAKE_CURRENT_LIST_DIR}/stylevm_bytecode.cpp ${drxxml}/bytecode.cpp
                INCLUDES ${drxxml} ${xml_prefix}/include/libxml2 ${xml_prefix}/include
                DEFINES DRXXML_BUILD)
target_compile_options(fuzz_stylevm_bytecode PRIVATE -fdeclspec -Wno-ignored-attributes)
add_dependencies(fuzz_stylevm_bytecode native_libxslt)
target_link_libraries(fuzz_stylevm_bytecode PRIVATE ${xml_prefix}/lib/libxml2.a m pthread dl)

# The seed writer (run by hand: fuzz_stylevm_bytecode_seeds corpus/stylevm_bytecode).
add_executable(fuzz_stylevm_bytecode_seeds ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp ${drxxml}/bytecode.cpp)
target_compile_options(fuzz_stylevm_bytecode_seeds PRIVATE -fsanitize=address,undefined -fdeclspec -Wno-ignored-attributes -g)
target_link_options(fuzz_stylevm_bytecode_seeds PRIVATE -fsanitize=address,undefined)
target_include_directories(fuzz_stylevm_bytecode_seeds PRIVATE ${drxxml} ${xml_prefix}/include/libxml2 ${xml_prefix}/include)
target_compile_definitions(fuzz_stylevm_bytecode_seeds PRIVATE DRXXML_BUILD)
add_dependencies(fuzz_stylevm_bytecode_seeds native_libxslt)
target_link_libraries(fuzz_stylevm_bytecode_seeds PRIVATE ${xml_prefix}/lib/libxml2.a m pthread dl)
