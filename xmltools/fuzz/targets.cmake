# The byte-code loader of the XML library's virtual machine, natively.
# It sits on libxml2 (and its headers on libxslt's), so both are built
# here once, natively and under the same sanitizers, from the sources the
# Windows build uses; the stamps of that build keep later builds idle.
include(${DRX_REPO}/platform/drxxml/cmake/xmlprojects.cmake)
set(drxxml ${DRX_REPO}/platform/drxxml)
set(xml_prefix ${CMAKE_BINARY_DIR}/xmldeps-native)
set(xml_flags "-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g -O1 -w")
drx_xml_projects(native_libxml2 native_libxslt
  SOURCE ${DRX_REPO}/.deps/xml INSTALL ${xml_prefix} BUILD ${CMAKE_BINARY_DIR}/xmldeps-native-build PROGRAMS OFF
  ARGS
    -G Ninja
    -DCMAKE_C_COMPILER=${CMAKE_C_COMPILER}
    -DCMAKE_BUILD_TYPE=
    -DCMAKE_INSTALL_PREFIX=${xml_prefix}
    -DCMAKE_INSTALL_LIBDIR=lib
    "-DCMAKE_C_FLAGS=${xml_flags}"
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined"
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined"
    -DBUILD_SHARED_LIBS=OFF)

drx_fuzz_target(stylevm_bytecode SOURCES ${CMAKE_CURRENT_LIST_DIR}/stylevm_bytecode.cpp ${drxxml}/bytecode.cpp
                ${drxxml}/imageload.cpp ${drxxml}/xpathsupply.cpp
                INCLUDES ${drxxml} ${xml_prefix}/include/libxml2 ${xml_prefix}/include
                DEFINES DRXXML_BUILD)
target_compile_options(fuzz_stylevm_bytecode PRIVATE -fdeclspec -Wno-ignored-attributes)
add_dependencies(fuzz_stylevm_bytecode native_libxslt)
# The stored XPath reaches libxslt as in the library (xpathsupply.cpp).
target_link_options(fuzz_stylevm_bytecode PRIVATE -Wl,--wrap=xmlXPathCtxtCompile)
target_link_libraries(fuzz_stylevm_bytecode PRIVATE ${xml_prefix}/lib/libxslt.a ${xml_prefix}/lib/libxml2.a m pthread dl)

# The seed writer (run by hand: fuzz_stylevm_bytecode_seeds corpus/stylevm_bytecode).
add_executable(fuzz_stylevm_bytecode_seeds ${CMAKE_CURRENT_LIST_DIR}/make_seeds.cpp ${drxxml}/bytecode.cpp)
target_compile_options(fuzz_stylevm_bytecode_seeds PRIVATE -fsanitize=address,undefined -fdeclspec -Wno-ignored-attributes -g)
target_link_options(fuzz_stylevm_bytecode_seeds PRIVATE -fsanitize=address,undefined)
target_include_directories(fuzz_stylevm_bytecode_seeds PRIVATE ${drxxml} ${xml_prefix}/include/libxml2 ${xml_prefix}/include)
target_compile_definitions(fuzz_stylevm_bytecode_seeds PRIVATE DRXXML_BUILD)
add_dependencies(fuzz_stylevm_bytecode_seeds native_libxslt)
target_link_libraries(fuzz_stylevm_bytecode_seeds PRIVATE ${xml_prefix}/lib/libxml2.a m pthread dl)
