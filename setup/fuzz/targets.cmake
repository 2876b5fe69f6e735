set(setup ${CMAKE_CURRENT_LIST_DIR}/..)
drx_fuzz_target(setup_catalogue SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_catalogue.cpp
                ${setup}/catalogue.cpp INCLUDES ${setup})
drx_fuzz_target(setup_param_section SOURCES ${CMAKE_CURRENT_LIST_DIR}/setup_param_section.cpp
                ${setup}/ini_reader.cpp INCLUDES ${setup})
