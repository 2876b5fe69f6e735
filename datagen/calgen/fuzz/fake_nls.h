// Native fakes of the national-language and core library calls that the
// calendar compiler makes, for its fuzz targets. The definition file and
// the calendar files live in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fake_nls {

// The character set of the next handle: UTF-8 (multi-byte) or single-byte.
void SetMultiByte(bool on);
// What slxefop("", "r...") opens and slxcfgc reads: the bytes given, with
// a CR before a LF dropped as the library does.
void SetInput(const uint8_t *data, size_t size);

struct Written {
  std::string name;           // base and extension
  std::vector<uint8_t> bytes;
  bool closed = false;
};
// The calendar files written since the last SetInput.
const std::vector<Written> &Files();
// Files opened by slxefop and not yet closed.
int OpenFiles();

}  // namespace fake_nls
