// The raw dump format: one capture saved for a later translation, its
// header and records written and read back through a RawFile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "records.h"

namespace stackpeek {

constexpr uint32_t kRawMagic = 0xDE0BAAD1u;
constexpr size_t kRawImageField = 1024;
constexpr uint64_t kRawHeaderSize = 12 + kRawImageField + 4;  // up to the module records

// A file the dump is written to or read from.
class RawFile {
 public:
  virtual ~RawFile() = default;
  virtual bool Read(void* buffer, size_t length) = 0;         // all or nothing
  virtual bool Write(const void* buffer, size_t length) = 0;  // all or nothing
  virtual uint64_t Remaining() = 0;                          // bytes left to read
  virtual unsigned LastError() = 0;
};

int WriteRawHeader(RawFile* file, uint32_t pid, uint32_t thread_count, const char* command_line);
int WriteRawModuleTable(RawFile* file);
int WriteRawThreads(RawFile* file, const ThreadRecord* records, int count);

int ReadRawHeader(RawFile* file, uint32_t* pid, uint32_t* thread_count, char* command_line, size_t size);
int ReadRawModuleTable(RawFile* file);
int ReadRawThreads(RawFile* file, ThreadRecord* records, int count);

// Makes a record read from a file safe to use: bounded counts and strings.
void SanitizeThreadRecord(ThreadRecord* rec);
void SanitizeModuleRecord(ModuleRecord* rec);

}  // namespace stackpeek
