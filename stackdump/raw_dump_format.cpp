/*
 * Writes a capture as a raw dump and reads it back through a RawFile in a fixed order: the header
 * (magic, pid, thread count, image field), then the module count and records, then the thread
 * records. The thread records carry no count of their own, so the reader passes the header's
 * thread count to ReadRawThreads. Each function prints a line at its first failure and returns 0,
 * else 1; the readers bound counts and sanitize records before use.
 */
#include "raw_dump_format.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "printers.h"
#include "module_table.h"

namespace stackpeek {

namespace {

constexpr unsigned kErrorEof = 38;          // the end of the file was reached
constexpr unsigned kErrorInvalidData = 13;  // a count no dump can hold

}  // namespace

int WriteRawHeader(RawFile* file, uint32_t pid, uint32_t thread_count, const char* command_line) {
  uint32_t magic = kRawMagic;
  if (!file->Write(&magic, 4)) {
    printf("failed to write magic value, err %d\n", int(file->LastError()));
    return 0;
  }
  if (!file->Write(&pid, 4)) {
    printf("failed to write pid, err %d\n", int(file->LastError()));
    return 0;
  }
  if (!file->Write(&thread_count, 4)) {
    printf("failed to write ntid, err %d\n", int(file->LastError()));
    return 0;
  }
  // Zero-filled and always written at full width, so the module count always starts 1036 bytes
  // into the file; a command line longer than 1023 characters is cut.
  char image[kRawImageField] = {};
  CopyBounded(image, sizeof image, command_line);
  if (!file->Write(image, sizeof image)) {
    printf("failed to write image, err %d\n", int(file->LastError()));
    return 0;
  }
  return 1;
}

int WriteRawModuleTable(RawFile* file) {
  const auto& table = ModuleTable();
  uint32_t count = uint32_t(table.size());
  if (!file->Write(&count, 4)) {
    printf("failed to dump number of mods, err %d\n", int(file->LastError()));
    return 0;
  }
  if (count && !file->Write(table.data(), table.size() * sizeof(ModuleRecord))) {
    printf("failed to dump raw map info, err %d\n", int(file->LastError()));
    return 0;
  }
  return 1;
}

int WriteRawThreads(RawFile* file, const ThreadRecord* records, int count) {
  if (count > 0 && !file->Write(records, size_t(count) * sizeof(ThreadRecord))) {
    printf("failed to dump thread info, err %d\n", int(file->LastError()));
    return 0;
  }
  return 1;
}

int ReadRawHeader(RawFile* file, uint32_t* pid, uint32_t* thread_count, char* command_line, size_t size) {
  uint32_t magic = 0;
  if (!file->Read(&magic, 4)) {
    printf("failed to read file header, err %d\n", int(file->LastError()));
    return 0;
  }
  if (magic != kRawMagic) {
    printf("invalid magic value 0x%x != 0x%x\n", magic, kRawMagic);
    return 0;
  }
  uint32_t v = 0;
  if (!file->Read(&v, 4)) {
    printf("failed to read pid from file, err %d\n", int(file->LastError()));
    return 0;
  }
  *pid = v;
  if (!file->Read(&v, 4)) {
    printf("failed to read ntid from file, err %d\n", int(file->LastError()));
    return 0;
  }
  *thread_count = v;
  char image[kRawImageField];
  if (!file->Read(image, sizeof image)) {
    printf("failed to read image from file, err %d\n", int(file->LastError()));
    return 0;
  }
  // The field read from the file need not hold a terminator; forcing one stops CopyBounded reading
  // past the field when size is larger than it.
  image[sizeof image - 1] = '\0';
  CopyBounded(command_line, size, image);
  return 1;
}

// map_symbols held a pointer of the capturing process, so it and its count are cleared before
// LoadModuleMap is given the record.
void SanitizeModuleRecord(ModuleRecord* m) {
  m->name[sizeof m->name - 1] = '\0';
  m->path[sizeof m->path - 1] = '\0';
  m->dir[sizeof m->dir - 1] = '\0';
  m->map_count = 0;
  m->map_symbols = 0;
}

void SanitizeThreadRecord(ThreadRecord* t) {
  t->name[sizeof t->name - 1] = '\0';
  if (t->frame_count < 0) t->frame_count = 0;
  // Clamped into 0..kMaxFrames, e.g. -5 becomes 0 and 250 becomes 100; the loop below terminates
  // every frame's text, even past frame_count.
  if (t->frame_count > kMaxFrames) t->frame_count = kMaxFrames;
  t->handle = 0;
  for (FrameRecord& f : t->frames) f.text[sizeof f.text - 1] = '\0';
}

int ReadRawModuleTable(RawFile* file) {
  uint32_t count = 0;
  if (!file->Read(&count, 4)) {
    printf("failed to read module size info, err %d\n", int(file->LastError()));
    return 0;
  }
  // Checked before anything is allocated: the 10000 bound first, then the bytes needed against
  // those left; e.g. 3 modules need 3 × 10616 = 31848 bytes, and fewer remaining reports the
  // end-of-file code without reading.
  if (count > 10000 || uint64_t(count) * sizeof(ModuleRecord) > file->Remaining()) {
    printf("failed to read all module info, err %d\n", int(count > 10000 ? kErrorInvalidData : kErrorEof));
    return 0;
  }
  std::vector<ModuleRecord> table(count);
  if (count && !file->Read(table.data(), table.size() * sizeof(ModuleRecord))) {
    printf("failed to read all module info, err %d\n", int(file->LastError()));
    return 0;
  }
  // The table read replaces the one built from the live process.
  FreeModuleMaps();
  auto& modules = ModuleTable();
  modules.swap(table);
  for (ModuleRecord& m : modules) {
    SanitizeModuleRecord(&m);
    LoadModuleMap(&m);
  }
  SortModulesByBase();
  return 1;
}

int ReadRawThreads(RawFile* file, ThreadRecord* records, int count) {
  // count comes from the caller, and records must have room for that many.
  if (count < 0 || count > kMaxThreads) {
    printf("failed to read thread info, err %d\n", int(kErrorInvalidData));
    return 0;
  }
  if (uint64_t(count) * sizeof(ThreadRecord) > file->Remaining()) {
    printf("failed to read thread info, err %d\n", int(kErrorEof));
    return 0;
  }
  if (count > 0 && !file->Read(records, size_t(count) * sizeof(ThreadRecord))) {
    printf("failed to read thread info, err %d\n", int(file->LastError()));
    return 0;
  }
  for (int i = 0; i < count; ++i) SanitizeThreadRecord(&records[i]);
  return 1;
}

}  // namespace stackpeek
