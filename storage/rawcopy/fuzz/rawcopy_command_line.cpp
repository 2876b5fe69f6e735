// The command line as arguments separated by NUL bytes, and the path parts
// of what it names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "command_line.h"
#include "path_parts.h"

namespace {

// The split parts must join back to the argument, the extension must start with a dot and hold no
// separator or second dot, and the last component holds no separator or colon.
void CheckPath(const std::string& path) {
  rawcopy::PathParts parts = rawcopy::SplitPath(path);
  if (parts.drive + parts.dir + parts.name + parts.ext != path) __builtin_trap();
  if (rawcopy::MakePath(parts) != path) __builtin_trap();
  if (!parts.ext.empty() && parts.ext[0] != '.') __builtin_trap();
  if (parts.name.find_first_of("\\/") != std::string::npos || parts.ext.find_first_of("\\/.", 1) != std::string::npos) {
    __builtin_trap();
  }
  std::string last = rawcopy::LastComponent(path);
  if (last.find_first_of("\\/:") != std::string::npos || last.size() > path.size()) __builtin_trap();
  // A bare drive is exactly two characters, as in "C:".
  if (rawcopy::IsBareDrive(path) && path.size() != 2) __builtin_trap();
}

// A size the parser took is its digits, without leading zeros, times 1024.
void CheckLimit(uint64_t bytes, const std::string& text) {
  if (bytes == 0 || bytes % 1024 != 0) __builtin_trap();
  // A taken size is nonzero, so the text holds a digit other than '0' to start from.
  std::string digits = text.substr(text.find_first_not_of('0'));
  if (std::to_string(bytes / 1024) != digits) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string text(reinterpret_cast<const char*>(data), size);
  // Splits on NUL into at most eight arguments; empty input or a trailing NUL gives a final empty
  // argument, since start may equal the size.
  for (size_t start = 0; start <= text.size() && args.size() < 8;) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    args.push_back(text.substr(start, end - start));
    start = end + 1;
  }

  for (const std::string& a : args) {
    uint64_t bytes = 12345;
    if (rawcopy::ParseKilobytes(a, &bytes)) {
      CheckLimit(bytes, a);
    } else if (bytes != 12345) {
      __builtin_trap();  // a refused size leaves the value alone
    }
    CheckPath(a);
  }

  rawcopy::Options o;
  if (!rawcopy::ParseCommandLine(args, &o)) return 0;
  size_t i = 0;
  // A leading -s or /s, in either case, turns name printing off and is skipped.
  if (args[i].size() == 2 && (args[i][0] == '-' || args[i][0] == '/') && (args[i][1] | 0x20) == 's') ++i;
  if (o.print_names != (i == 0)) __builtin_trap();
  // Outside copy mode one more argument precedes the source.
  if (o.mode != rawcopy::Mode::kCopy) ++i;
  if (i >= args.size()) __builtin_trap();
  size_t rest = args.size() - i;
  // What remains is source, destination and up to two sizes in copy mode, and only source and
  // destination otherwise.
  if (rest > (o.mode == rawcopy::Mode::kCopy ? 4u : 2u)) __builtin_trap();
  if (o.source != args[i]) __builtin_trap();
  if (o.has_destination != (rest >= 2)) __builtin_trap();
  if (o.has_destination && o.destination != args[i + 1]) __builtin_trap();
  // Sizes exclude appending and come as a pair: with one size given, both limits come from it.
  if (o.append && o.first_limit != rawcopy::kNoLimit) __builtin_trap();
  if ((o.first_limit == rawcopy::kNoLimit) != (o.later_limit == rawcopy::kNoLimit)) __builtin_trap();
  if (o.first_limit != rawcopy::kNoLimit) {
    if (rest < 3) __builtin_trap();
    CheckLimit(o.first_limit, args[i + 2]);
    CheckLimit(o.later_limit, rest == 4 ? args[i + 3] : args[i + 2]);
  }
  return 0;
}
