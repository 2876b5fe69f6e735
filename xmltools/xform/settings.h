// The settings of one xform run, filled by the switch parser.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace xform {

enum class OutputMode { Stream, Trace, Tree };

constexpr size_t kMaxParams = 199;

struct Settings {
  int help = 0;
  int debug = 0;
  bool zero = false;
  OutputMode output = OutputMode::Stream;
  int discard_whitespace = 1;
  bool processor_flag = false;
  bool precision = false;
  const char* base_uri = nullptr;
  const char* xpath = nullptr;  // -C: XPath-test mode
  const char* directory = nullptr;
  const char* input_encoding = nullptr;
  const char* data_encoding = nullptr;
  const char* language = nullptr;
  int encoding_mode = -1;
  unsigned iterations = 0;  // 0: once
  const char* out_file = nullptr;
  const char* style_file = nullptr;
  std::vector<std::pair<const char*, const char*>> params;
  std::vector<const char*> operands;
};

// Parses the command line. Returns -1 to go on with the run, otherwise the
// exit code (after printing what the switch asks for).
int ParseCommandLine(int argc, char** argv, Settings* s);
void PrintUsage(const char* prog, int level);

}  // namespace xform
