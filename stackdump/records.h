// The records of one capture. They are also the records of a raw dump,
// written and read byte for byte, so their layout is fixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace stackpeek {

constexpr int kMaxThreads = 10000;
constexpr int kMaxFrames = 100;
constexpr int kFrameTextSize = 80;
constexpr int kThreadNameSize = 80;

// A FILETIME as the thread records hold it: two 32-bit halves, 4-byte aligned.
struct RecTime {
  uint32_t low;
  uint32_t high;
  uint64_t value() const { return (uint64_t(high) << 32) | low; }
  void set(uint64_t v) { low = uint32_t(v); high = uint32_t(v >> 32); }
};

struct FrameRecord {
  uint64_t pc;
  uint64_t params[4];
  char text[kFrameTextSize];
};

struct ThreadRecord {
  uint32_t tid;
  char name[kThreadNameSize];
  RecTime kernel_time;
  RecTime user_time;
  RecTime creation_time;
  RecTime exit_time;
  int32_t frame_count;
  int32_t suspended;
  uint32_t pad0;
  uint64_t handle;
  FrameRecord frames[kMaxFrames];
  uint32_t prior_suspend_count;
  uint32_t pad1;
};

constexpr int kModuleNameSize = 80;
constexpr int kModulePathSize = 260;
constexpr int kModuleDirSize = 10240;

struct ModuleRecord {
  uint64_t base;
  uint32_t size;
  uint32_t pad0;
  uint64_t handle;
  char name[kModuleNameSize];
  char path[kModulePathSize];
  char dir[kModuleDirSize];
  int32_t map_count;
  uint64_t map_symbols;  // MapSymbol* of the process that loaded them
};

constexpr int kMapNameSize = 80;

struct MapSymbol {
  char name[kMapNameSize];
  uint64_t address;
};

struct SymEntry {
  char name[80];
  uint64_t address;
  uint64_t size;
};

static_assert(sizeof(FrameRecord) == 120, "frame record layout");
static_assert(offsetof(FrameRecord, text) == 40, "frame record layout");
static_assert(sizeof(ThreadRecord) == 12144, "thread record layout");
static_assert(offsetof(ThreadRecord, kernel_time) == 84, "thread record layout");
static_assert(offsetof(ThreadRecord, user_time) == 92, "thread record layout");
static_assert(offsetof(ThreadRecord, creation_time) == 100, "thread record layout");
static_assert(offsetof(ThreadRecord, exit_time) == 108, "thread record layout");
static_assert(offsetof(ThreadRecord, frame_count) == 116, "thread record layout");
static_assert(offsetof(ThreadRecord, suspended) == 120, "thread record layout");
static_assert(offsetof(ThreadRecord, handle) == 128, "thread record layout");
static_assert(offsetof(ThreadRecord, frames) == 136, "thread record layout");
static_assert(offsetof(ThreadRecord, prior_suspend_count) == 12136, "thread record layout");
static_assert(sizeof(ModuleRecord) == 10616, "module record layout");
static_assert(offsetof(ModuleRecord, handle) == 16, "module record layout");
static_assert(offsetof(ModuleRecord, name) == 24, "module record layout");
static_assert(offsetof(ModuleRecord, path) == 104, "module record layout");
static_assert(offsetof(ModuleRecord, dir) == 364, "module record layout");
static_assert(offsetof(ModuleRecord, map_count) == 10604, "module record layout");
static_assert(offsetof(ModuleRecord, map_symbols) == 10608, "module record layout");
static_assert(sizeof(MapSymbol) == 88, "map symbol layout");
static_assert(sizeof(SymEntry) == 96, "symbol entry layout");

// Copies at most cap - 1 bytes of src and terminates dst.
void CopyBounded(char* dst, size_t cap, const char* src);

// The text in lower case (ASCII letters only, as the runtime's C locale).
std::string Lower(const char* text);

// "%p" of the runtime: 16 upper-case hexadecimal digits into out[17].
const char* Hex16(uint64_t v, char out[17]);

}  // namespace stackpeek
