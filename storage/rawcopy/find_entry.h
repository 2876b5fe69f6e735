// The sources that a name or wildcard matches.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace rawcopy {

struct FindEntry {
  HANDLE search = INVALID_HANDLE_VALUE;  // all ones: no search to continue
  FILETIME last_write{};
  unsigned char attributes = 0;          // low byte of the file attributes
  uint64_t size = 0;
  std::string name;                      // without directory; a device: the whole name
};

// 0 found, 1 not found. A device name gives one entry without a search.
int FindFirstEntry(const std::string& name, FindEntry* entry);
// 0 and the next match, or 1 when there is none.
int FindNextEntry(FindEntry* entry);
void CloseFind(FindEntry* entry);

}  // namespace rawcopy
