# The XPath byte code's layout check, run by every build: the unpacked
# libxml2/libxslt sources must be the ones served for the pin (the pinned
# revisions, or the newest of the same upstream version when the archive
# no longer has them), and an XPath corpus must give the same results
# through byte code as evaluated directly.
set(drx_xml_pin ${CMAKE_SOURCE_DIR}/scripts/deps.d/xml.pin)
set(drx_xml_unpacked ${CMAKE_SOURCE_DIR}/.deps/xml/.done)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${drx_xml_pin} ${drx_xml_unpacked})
file(STRINGS ${drx_xml_pin} pinned REGEX "^[a-z]")
file(STRINGS ${drx_xml_unpacked} unpacked REGEX "^[a-z]")
if(NOT "${pinned}" STREQUAL "${unpacked}")
  message(FATAL_ERROR "the XML library sources under .deps/xml (${unpacked}) are not the pinned ones (${pinned}): run scripts/deps.sh")
endif()

add_executable(xpath_layoutcheck ${CMAKE_CURRENT_LIST_DIR}/main.cpp ${CMAKE_CURRENT_SOURCE_DIR}/bytecode.cpp)
set_target_properties(xpath_layoutcheck PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_include_directories(xpath_layoutcheck PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(xpath_layoutcheck PRIVATE DRXXML_BUILD)
target_link_libraries(xpath_layoutcheck PRIVATE drx_libxml2)
add_dependencies(xpath_layoutcheck libxslt_build)
set(stamp ${CMAKE_CURRENT_BINARY_DIR}/xpath_layoutcheck.ok)
# Run under the build tree's Wine prefix by run.cmake, which says which
# revisions a failure was against.
add_custom_command(OUTPUT ${stamp}
  COMMAND ${CMAKE_COMMAND} -DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR} -DCHECK=$<TARGET_FILE:xpath_layoutcheck>
          -DCORPUS=${CMAKE_CURRENT_LIST_DIR}/corpus.txt -DDOCUMENT=${CMAKE_CURRENT_LIST_DIR}/document.xml
          -DPIN=${drx_xml_pin} -DRESOLVED=${CMAKE_SOURCE_DIR}/.deps/xml/.resolved
          -P ${CMAKE_CURRENT_LIST_DIR}/run.cmake
  COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
  DEPENDS xpath_layoutcheck ${CMAKE_CURRENT_LIST_DIR}/run.cmake ${CMAKE_CURRENT_LIST_DIR}/corpus.txt
          ${CMAKE_CURRENT_LIST_DIR}/document.xml ${CMAKE_SOURCE_DIR}/.deps/xml/.resolved
  COMMENT "XPath byte code: round trip over the expression corpus"
  VERBATIM)
add_custom_target(xpath_layout ALL DEPENDS ${stamp})
add_dependencies(drxxml xpath_layout)
