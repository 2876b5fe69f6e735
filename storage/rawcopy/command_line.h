// The command line: copy, backup (-b) and restore (-r), each optionally
// preceded by -s. No Windows headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace rawcopy {

constexpr uint64_t kNoLimit = ~0ULL;

enum class Mode { kCopy, kBackup, kRestore };

struct Options {
  Mode mode = Mode::kCopy;
  bool print_names = true;
  bool append = false;
  uint64_t first_limit = kNoLimit;  // bytes
  uint64_t later_limit = kNoLimit;  // bytes
  std::string source;
  std::string destination;
  bool has_destination = false;
  // Where the two names stand among the arguments.
  size_t source_arg = 0;
  size_t destination_arg = 0;
};

// False when the usage text is due.
bool ParseCommandLine(const std::vector<std::string>& args, Options* options);

// A size argument in kilobytes: digits only, above 0, and its byte count
// must fit 64 bits.
bool ParseKilobytes(const std::string& text, uint64_t* bytes);

extern const char kUsageText[];

}  // namespace rawcopy
