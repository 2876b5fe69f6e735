set(rawcopy ${CMAKE_CURRENT_LIST_DIR}/..)
drx_fuzz_target(rawcopy_piece_header SOURCES ${CMAKE_CURRENT_LIST_DIR}/rawcopy_piece_header.cpp
                ${rawcopy}/piece_format.cpp ${rawcopy}/path_parts.cpp INCLUDES ${rawcopy})
drx_fuzz_target(rawcopy_stored_name SOURCES ${CMAKE_CURRENT_LIST_DIR}/rawcopy_stored_name.cpp
                ${rawcopy}/piece_format.cpp ${rawcopy}/path_parts.cpp INCLUDES ${rawcopy})
drx_fuzz_target(rawcopy_command_line SOURCES ${CMAKE_CURRENT_LIST_DIR}/rawcopy_command_line.cpp
                ${rawcopy}/command_line.cpp ${rawcopy}/path_parts.cpp INCLUDES ${rawcopy} ${rawcopy}/../..)
