/*
 * Lists what a name or wildcard matches, one entry per call, keeping the system search open inside
 * the entry. A device name yields one entry stamped with the current time and no search, so
 * FindNextEntry then reports none; CloseFind ends any search.
 */
#include "find_entry.h"

#include "device_name.h"

#include "common/ansi_names.h"

namespace rawcopy {

namespace {

void Fill(const WIN32_FIND_DATAA& data, FindEntry* entry) {
  entry->last_write = data.ftLastWriteTime;
  // Attribute flags above the low byte are dropped.
  entry->attributes = static_cast<unsigned char>(data.dwFileAttributes & 0xFF);
  entry->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  entry->name = data.cFileName;
  entry->lost_name = common::IsLostName(entry->name);
}

}  // namespace

int FindFirstEntry(const std::string& name, FindEntry* entry) {
  std::string text = name;
  if (IsDeviceName(text)) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    if (!SystemTimeToFileTime(&now, &entry->last_write)) return 1;
    entry->search.reset();
    entry->attributes = 0;
    entry->size = 1;
    // The name as IsDeviceName left it: upper-cased unless it is the "\\.\x:" form.
    entry->name = text;
    entry->lost_name = false;
    return 0;
  }
  if (text.size() >= MAX_PATH) return 1;
  WIN32_FIND_DATAA data;
  HANDLE search = FindFirstFileA(text.c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return 1;
  entry->search.reset(search);
  Fill(data, entry);
  return 0;
}

int FindNextEntry(FindEntry* entry) {
  if (!entry->search.valid()) return 1;
  WIN32_FIND_DATAA data;
  if (!FindNextFileA(entry->search.get(), &data)) return 1;
  Fill(data, entry);
  return 0;
}

void CloseFind(FindEntry* entry) {
  entry->search.reset();
}

}  // namespace rawcopy
