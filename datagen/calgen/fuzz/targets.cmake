set(calgen ${CMAKE_CURRENT_LIST_DIR}/..)
set(calgen_sources ${calgen}/lexer.cpp ${calgen}/messages.cpp ${calgen}/grammar.cpp ${calgen}/writer.cpp
    ${calgen}/lxemain.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_nls.cpp
    ${DRX_REPO}/platform/drxnls/lxchr.c ${DRX_REPO}/platform/drxnls/lxetbn.c)
set(calgen_includes ${calgen} ${CMAKE_CURRENT_LIST_DIR} ${DRX_REPO}/platform/drxnls ${DRX_REPO}/platform/drxcore
    ${DRX_REPO}/platform/drxtypes)
set(calgen_defines LXE_MESSAGE_FILE="${calgen}/mesg/lxeus.msb" _strnicmp=strncasecmp)
drx_fuzz_target(calgen_lexer SOURCES ${CMAKE_CURRENT_LIST_DIR}/calgen_lexer.cpp ${calgen_sources}
                INCLUDES ${calgen_includes} DEFINES ${calgen_defines})
drx_fuzz_target(calgen_grammar SOURCES ${CMAKE_CURRENT_LIST_DIR}/calgen_grammar.cpp ${calgen_sources}
                INCLUDES ${calgen_includes} DEFINES ${calgen_defines})
# The library headers mark their calls for import from a DLL; natively
# that means nothing.
foreach(t calgen_lexer calgen_grammar)
  target_compile_options(fuzz_${t} PRIVATE -fdeclspec -Wno-ignored-attributes)
endforeach()
