// The sources that a name or wildcard matches.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/handle.h"

namespace rawcopy {

struct FindEntry {
  common::FindHandle search;             // empty: no search to continue
  FILETIME last_write{};
  unsigned char attributes = 0;          // low byte of the file attributes
  uint64_t size = 0;
  std::string name;                      // without directory; a device: the whole name
  // The name held a character the ANSI code page has no place for: name
  // holds '?' there, which must never be opened or searched for.
  bool lost_name = false;
};

// 0 found, 1 not found. A device name gives one entry without a search.
int FindFirstEntry(const std::string& name, FindEntry* entry);
// 0 and the next match, or 1 when there is none.
int FindNextEntry(FindEntry* entry);
void CloseFind(FindEntry* entry);

}  // namespace rawcopy
