set(stackdump ${CMAKE_CURRENT_LIST_DIR}/..)
drx_fuzz_target(stackpeek_sym_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/stackpeek_sym_file.cpp
                ${stackdump}/sym_file_format.cpp INCLUDES ${stackdump})
set(stackpeek_map_reader ${stackdump}/map_file_format.cpp ${stackdump}/map_file_load.cpp ${stackdump}/module_table.cpp
    ${stackdump}/split_path.cpp ${stackdump}/printers.cpp ${stackdump}/records.cpp)
drx_fuzz_target(stackpeek_map_file SOURCES ${CMAKE_CURRENT_LIST_DIR}/stackpeek_map_file.cpp
                ${stackpeek_map_reader} INCLUDES ${stackdump})
drx_fuzz_target(stackpeek_raw_dump SOURCES ${CMAKE_CURRENT_LIST_DIR}/stackpeek_raw_dump.cpp
                ${stackdump}/raw_dump_format.cpp ${stackpeek_map_reader} ${stackdump}/reports.cpp INCLUDES ${stackdump})
