set(stackdump ${CMAKE_CURRENT_LIST_DIR}/..)
drx_fuzz_target(stackpeek_sym_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/stackpeek_sym_file.cpp
                ${stackdump}/symfile.cpp INCLUDES ${stackdump})
drx_fuzz_target(stackpeek_map_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/stackpeek_map_file.cpp
                ${stackdump}/map_line.cpp ${stackdump}/module_table.cpp ${stackdump}/records.cpp
                INCLUDES ${stackdump})
drx_fuzz_target(stackpeek_raw_dump SOURCES ${CMAKE_CURRENT_LIST_DIR}/stackpeek_raw_dump.cpp
                ${stackdump}/rawdump.cpp ${stackdump}/module_table.cpp ${stackdump}/map_line.cpp
                ${stackdump}/records.cpp ${stackdump}/reports.cpp INCLUDES ${stackdump})
