// The settings of one schema run, filled by the switch parser.
#pragma once

#include <vector>

namespace schema {

struct Settings {
  bool zero = false;
  bool extra_calls = false;
  const char* input_encoding = "UTF8";
  const char* data_encoding = nullptr;
  bool unicode = false;          // -u: "UTF-16", wins over -E
  bool ignore_schema = false;
  unsigned options = 0;
  bool print_instance = false;
  bool instance_as_file = false;
  bool schema_as_file = false;
  bool progress = false;
  bool timing = false;
  unsigned repetitions = 1;
  std::vector<const char*> operands;

  const char* DataEncoding() const { return unicode ? "UTF-16" : data_encoding; }
};

// Returns -1 to go on, otherwise the exit code (after printing).
int ParseCommandLine(int argc, char** argv, Settings* s);
void PrintUsage(const char* prog);

}  // namespace schema
