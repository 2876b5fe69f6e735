// Operations that reach into the target process: its thread list, its
// threads, its process-parameter strings, its stacks and its memory.
#pragma once

#include <windows.h>

#include <cstdint>

#include "records.h"

namespace stackpeek {

constexpr size_t kProcStringSize = 10240;

enum ProcStringKind {
  kCurrentDirectory = 0,
  kDllPath = 1,
  kImagePath = 2,
  kCommandLine = 3,
  kWindowTitle = 4,
  kDesktopName = 5,
  kShellInfo = 6,
};

// The native functions, bound from ntdll before anything here runs.
struct NativeLayer {
  HMODULE library = nullptr;
  FARPROC query_information_process = nullptr;
  FARPROC open_thread = nullptr;
  FARPROC query_system_information = nullptr;
  FARPROC query_information_thread = nullptr;  // optional: speeds up the capture
};
NativeLayer& Native();

// Whether pid is the process this code runs in.
bool IsOwnProcess(DWORD pid);

// Fills the thread ids of records[0..] in snapshot order; at most max_records.
int GetThreadList(DWORD pid, ThreadRecord* records, int max_records);
// The thread tid of process pid; null (and the failure printed) when the
// id is gone or now names a thread of another process.
HANDLE OpenThreadById(DWORD tid, DWORD pid);
// The string is cut to size - 1 characters (and to kProcStringSize - 1).
int GetProcString(DWORD pid, int kind, char* buffer, size_t size);
int GetProcImage(DWORD pid, char* directory, size_t directory_size, char* command_line, size_t command_line_size);
// The top of a thread's stack (its TEB's stack base), or 0 when unknown.
uint64_t ThreadStackBase(HANDLE process, HANDLE thread);
int WalkStack(HANDLE process, HANDLE thread, CONTEXT* context, FrameRecord* frames, int max_frames);
uint32_t ReadProcessValue(HANDLE process, uint64_t address, void* buffer, size_t length);

// Reads of the target's memory during a capture go through one cache, so
// that the threads stay suspended for as short a time as possible. It is
// made ready before the threads are suspended and emptied once they run.
class TargetMemoryCache {
 public:
  bool Prepare();             // allocates; nothing is allocated later
  void Begin(HANDLE process);  // starts serving reads of this process
  void End();                 // drops what was read
  bool active() const { return process_ != nullptr; }
  bool Read(uint64_t address, void* buffer, size_t length);
  // Reads [address, end) in one piece, as far as the cache has room. Safe
  // to call from several threads at once; the other calls are not.
  void Preload(uint64_t address, uint64_t end);
  // The reads of the target's memory made so far.
  uint64_t reads() const { return reads_; }
  ~TargetMemoryCache();

 private:
  static constexpr size_t kPage = 4096;
  static constexpr size_t kPages = 16384;
  static constexpr size_t kIndexSize = 65536;  // power of two
  static constexpr size_t kMaxPreloadPages = 256;  // a whole default stack of 1 MiB
  struct Slot { uint64_t page; int32_t index; };  // index -1: unreadable
  const uint8_t* Page(uint64_t page, bool* unreadable);
  Slot* Find(uint64_t page, bool* found);
  void Insert(uint64_t page, int32_t index);

  HANDLE process_ = nullptr;
  uint8_t* arena_ = nullptr;
  Slot* index_ = nullptr;
  size_t used_pages_ = 0;
  size_t used_slots_ = 0;
  size_t reserved_slots_ = 0;  // by preloads still reading
  uint64_t reads_ = 0;
  SRWLOCK lock_ = SRWLOCK_INIT;  // over the counts and the index while preloading
};
TargetMemoryCache& MemoryCache();

// Reads target memory through the cache while it serves reads.
bool ReadTarget(HANDLE process, uint64_t address, void* buffer, size_t length);

}  // namespace stackpeek
