// Runs a program with its standard output a given file: a file on a disk
// that is full shows whether output that is lost fails the run.
#ifndef HOMEUTIL_TESTS_OUTPUT_FILE_H
#define HOMEUTIL_TESTS_OUTPUT_FILE_H

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace homeutiltest {

// Runs the built program with args and the environment changes, standard
// output the file out_path (created anew), input the NUL device. Its exit
// code; 0xDEAD when it could not be run or did not end.
uint32_t RunWithOutputTo(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env,
                         const std::string& out_path);

}  // namespace homeutiltest

#endif
