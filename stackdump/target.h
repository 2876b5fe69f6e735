// Operations that reach into the target process: its thread list, its
// threads, its process-parameter strings, its stacks and its memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/handle.h"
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
  common::Library library;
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
// The string as the process holds it, in UTF-16 (at most kProcStringSize - 1
// units).
int GetProcStringWide(DWORD pid, int kind, std::wstring* out);
int GetProcImage(DWORD pid, char* directory, size_t directory_size, char* command_line, size_t command_line_size);
// The top of a thread's stack (its TEB's stack base), or 0 when unknown.
uint64_t ThreadStackBase(HANDLE process, HANDLE thread);
int WalkStack(HANDLE process, HANDLE thread, CONTEXT* context, FrameRecord* frames, int max_frames);
uint32_t ReadProcessValue(HANDLE process, uint64_t address, void* buffer, size_t length);

// Reads of the target's memory during a capture go through one cache, so
// that the threads stay suspended for as short a time as possible. It is
// made ready before the threads are suspended and emptied once they run.
// Its room has two parts: the stack copies, and the pages read one at a
// time (and the rest of a stack whose copy came out short).
class TargetMemoryCache {
 public:
  // The most pages of stack copies one capture keeps (64 MiB), and the
  // most of one thread's stack copied (a whole default stack of 1 MiB).
  static constexpr size_t kMaxStackPages = 16384;
  static constexpr size_t kMaxPreloadPages = 256;
  // Allocates room for stack_pages of stack copies (at most
  // kMaxStackPages) and the loose room; nothing is allocated later.
  bool Prepare(size_t stack_pages);
  void Begin(HANDLE process);  // starts serving reads of this process
  void End();                 // drops what was read
  bool active() const { return process_ != nullptr; }
  // Reads and Preloads are safe to make from several threads at once (the
  // capture crew copies stacks while its walker reads); the other calls
  // are not.
  bool Read(uint64_t address, void* buffer, size_t length);
  // Reads [address, end) in one piece, at most max_pages of it, as far as
  // the room for stack copies (or with loose, the loose room) goes; gives
  // the bytes now cached from address on.
  uint64_t Preload(uint64_t address, uint64_t end, size_t max_pages, bool loose = false);
  // The reads of the target's memory made so far.
  uint64_t reads() const { return reads_; }
  ~TargetMemoryCache();

 private:
  static constexpr size_t kPage = 4096;
  static constexpr size_t kLoosePages = 4096;
  struct Slot { uint64_t page; int32_t index; };  // index -1: unreadable
  const uint8_t* Page(uint64_t page, bool* unreadable);
  Slot* Find(uint64_t page, bool* found);
  void Insert(uint64_t page, int32_t index);
  // Takes pages of one part of the room and their slots of the index,
  // under the lock; gives the first page's index in the arena, or -1.
  int64_t Take(size_t* pages, bool loose);

  HANDLE process_ = nullptr;
  uint8_t* arena_ = nullptr;
  size_t pages_ = 0;        // of the arena
  size_t stack_pages_ = 0;  // of those, for stack copies, first
  Slot* index_ = nullptr;
  size_t index_size_ = 0;  // a power of two, at least twice pages_
  int index_bits_ = 0;
  size_t used_stack_pages_ = 0;
  size_t used_loose_pages_ = 0;
  size_t used_slots_ = 0;
  size_t reserved_slots_ = 0;  // by reads still under way
  uint64_t reads_ = 0;
  SRWLOCK lock_ = SRWLOCK_INIT;  // over the counts and the index
};
TargetMemoryCache& MemoryCache();

// Reads target memory through the cache while it serves reads.
bool ReadTarget(HANDLE process, uint64_t address, void* buffer, size_t length);

}  // namespace stackpeek
