// Where the child command starts in a command line a caller wrote.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "child_command.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string raw(reinterpret_cast<const char*>(data), size);
  raw = raw.substr(0, raw.find('\0'));
  for (int words : {3, 5}) {
    long off = prcspawn::ChildCommandOffset(raw.c_str(), words);
    if (off >= 0 && static_cast<size_t>(off) >= raw.size()) __builtin_trap();  // always inside the text
  }
  return 0;
}
