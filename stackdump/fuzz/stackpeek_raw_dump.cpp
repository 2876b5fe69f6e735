// A raw dump file as "stackpeek -f" reads it back: the header, the module
// table, the thread records, then the map-mode lookups of every frame and
// the reports printed from the records.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "map_file_format.h"
#include "printers.h"
#include "module_table.h"
#include "raw_dump_format.h"
#include "records.h"
#include "reports.h"

using namespace stackpeek;

namespace {

class MemoryFile : public RawFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Read(void* buffer, size_t length) override {
    if (size_ - pos_ < length) {
      pos_ = size_;
      return false;
    }
    memcpy(buffer, data_ + pos_, length);
    pos_ += length;
    return true;
  }
  bool Write(const void*, size_t) override { return false; }
  uint64_t Remaining() override { return size_ - pos_; }
  unsigned LastError() override { return 38; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

uint64_t Now() { return 0x01D0000000000000ull; }

// The map files are looked for as in a run with a product home set, so
// that the names made from the dump's module strings reach the search
// under the home's components. The home holds one map, for modules named
// sp_target (its name as the search forms it, separators and all).
const char kMap[] =
    " Preferred load address is 0000000180000000\n"
    " 0001:00000100       first                      0000000180001100 f   a.o\n"
    " 0001:00000200       second                     0000000180001200 f   a.o\n";

std::string g_scratch;

void RemoveScratch() {
  if (g_scratch.empty()) return;
  std::string map = g_scratch + "/home\\engine\\bin\\sp_target.map";
  remove(map.c_str());
  rmdir(g_scratch.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!freopen("/dev/null", "w", stdout)) return 0;
  char dir[] = "/tmp/stackpeek-fuzz-XXXXXX";
  if (!mkdtemp(dir)) return 0;
  g_scratch = dir;
  atexit(RemoveScratch);
  std::string map = g_scratch + "/home\\engine\\bin\\sp_target.map";
  if (FILE* f = fopen(map.c_str(), "wb")) {
    fwrite(kMap, 1, sizeof kMap - 1, f);
    fclose(f);
  }
  static std::string home = "DROVIX_HOME=" + g_scratch + "/home";
  putenv(&home[0]);
  SetTrace(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  MemoryFile file(bytes.data(), bytes.size());
  uint32_t pid = 0, count = 0;
  static char command_line[10240];
  if (!ReadRawHeader(&file, &pid, &count, command_line, sizeof command_line)) return 0;
  if (strlen(command_line) >= kRawImageField) __builtin_trap();
  int thread_count = int(count > 0x7FFFFFFFu ? 0x7FFFFFFF : count);
  if (!ReadRawModuleTable(&file)) {
    FreeModuleMaps();
    return 0;
  }
  const auto& modules = ModuleTable();
  for (size_t i = 0; i < modules.size(); ++i) {
    const ModuleRecord& m = modules[i];
    if (i > 0 && modules[i - 1].base > m.base) __builtin_trap();
    if (!memchr(m.name, '\0', sizeof m.name) || !memchr(m.path, '\0', sizeof m.path) ||
        !memchr(m.dir, '\0', sizeof m.dir) || m.map_count < 0)
      __builtin_trap();
    if (m.map_count > 0 && strcmp(reinterpret_cast<const MapSymbol*>(m.map_symbols)[m.map_count].name, "ENDOFIMAGE"))
      __builtin_trap();
  }
  // The records of the threads the file can hold, no more: a reader that
  // wrote past what it checked writes past the block.
  size_t room = size_t(file.Remaining() / sizeof(ThreadRecord)) + 1;
  size_t n = thread_count < 0 ? 0 : std::min(size_t(thread_count), room);
  std::vector<ThreadRecord> records(n ? n : 1);
  if (!ReadRawThreads(&file, records.data(), thread_count)) {
    FreeModuleMaps();
    return 0;
  }
  if (size_t(thread_count) > n) __builtin_trap();
  for (int i = 0; i < thread_count; ++i) {
    ThreadRecord& rec = records[size_t(i)];
    if (rec.frame_count < 0 || rec.frame_count > kMaxFrames || rec.handle != 0 ||
        !memchr(rec.name, '\0', sizeof rec.name))
      __builtin_trap();
    for (int f = 0; f < rec.frame_count; ++f) {
      uint64_t pc = rec.frames[f].pc;
      const ModuleRecord* m = FindModuleInclusive(pc);
      if (!m) continue;
      if (m < modules.data() || m >= modules.data() + modules.size()) __builtin_trap();
      const MapSymbol* s = FindMapSymbol(*m, pc);
      const MapSymbol* symbols = reinterpret_cast<const MapSymbol*>(m->map_symbols);
      if (s && (s < symbols || s >= symbols + m->map_count)) __builtin_trap();
      char text[kFrameTextSize];
      if (s) snprintf(text, sizeof text, "  %s+%x", s->name, unsigned(pc - s->address));
    }
  }
  ReportRequest req;
  req.records = records.data();
  req.count = thread_count;
  req.cpu_table = true;
  req.stack_dump = true;
  req.utc_now = Now;
  PrintReports(req);
  req.cpu_table = false;
  req.selected = ThreadSelection::Of(1);
  req.selection = "WRK1";
  PrintReports(req);
  FreeModuleMaps();
  return 0;
}
