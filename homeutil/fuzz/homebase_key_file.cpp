// The key file's first line, fed in the pieces homebase reads.
#include <cstddef>
#include <cstdint>
#include <string>

#include "key_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  homebase::KeyLine key;
  const char* p = reinterpret_cast<const char*>(data);
  for (size_t off = 0; off < size; off += 1024) {
    size_t n = size - off < 1024 ? size - off : 1024;
    if (key.Feed(p + off, n)) break;
  }
  std::string k = key.Key();
  if (k.find('\n') != std::string::npos || k.size() > size) __builtin_trap();
  return 0;
}
