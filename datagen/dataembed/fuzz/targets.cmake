set(dataembed ${CMAKE_CURRENT_LIST_DIR}/..)
set(dataembed_includes ${dataembed} ${CMAKE_CURRENT_LIST_DIR} ${DRX_REPO}/platform/ZPI ${DRX_REPO}/platform/drxtypes)
drx_fuzz_target(dataembed_marker_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataembed_marker_search.cpp
                ${dataembed}/store.cpp ${dataembed}/catalog.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_zpi.cpp
                INCLUDES ${dataembed_includes} DEFINES _strnicmp=strncasecmp)
drx_fuzz_target(dataembed_store_plan SOURCES ${CMAKE_CURRENT_LIST_DIR}/dataembed_store_plan.cpp
                ${dataembed}/store.cpp ${dataembed}/catalog.cpp ${CMAKE_CURRENT_LIST_DIR}/fake_zpi.cpp
                INCLUDES ${dataembed_includes} DEFINES _strnicmp=strncasecmp)
# The library header marks its calls for import from a DLL; natively
# that means nothing.
foreach(t dataembed_marker_search dataembed_store_plan)
  target_compile_options(fuzz_${t} PRIVATE -fdeclspec -Wno-ignored-attributes)
endforeach()
