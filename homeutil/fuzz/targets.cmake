set(homeutil ${CMAKE_CURRENT_LIST_DIR}/..)
drx_fuzz_target(cmdlaunch_command_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/cmdlaunch_command_file.cpp
                ${homeutil}/cmdlaunch/command_file.cpp INCLUDES ${homeutil}/cmdlaunch)
drx_fuzz_target(homebase_key_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/homebase_key_file.cpp
                ${homeutil}/homebase/key_file.cpp INCLUDES ${homeutil}/homebase)
drx_fuzz_target(prcspawn_child_command SOURCES ${CMAKE_CURRENT_LIST_DIR}/prcspawn_child_command.cpp
                ${homeutil}/prcspawn/child_command.cpp INCLUDES ${homeutil}/prcspawn)
