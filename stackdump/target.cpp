/*
 * Reaches into another process: it lists the process's threads, opens them by id, reads strings
 * out of its process parameters, finds a thread's stack base, walks a stack and reads its memory.
 * The native calls are bound through Native() and called by address. Memory reads go through
 * ReadTarget, which sends them to the one TargetMemoryCache while Begin has given it a process,
 * and straight to ReadProcessMemory otherwise. The cache must be sized by Prepare before Begin.
 * Begin empties the index without freeing the arena, and End only stops it serving. Inside the
 * cache one SRW lock guards the counts and the index, while the copies out of the target are made
 * outside it.
 */
#include "target.h"

#include <dbghelp.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "common/ansi_names.h"
#include "printers.h"
#include "split_path.h"

namespace stackpeek {

namespace {

// Sixteen bytes in all: two 16-bit byte counts, padding, then the 64-bit address of the
// characters. GetProcStringWide copies one of these straight out of the target's memory.
struct UnicodeString64 {
  uint16_t length;
  uint16_t maximum_length;
  uint32_t pad;
  uint64_t buffer;
};

struct ObjectAttributes64 {
  ULONG length;
  HANDLE root_directory;
  void* object_name;
  ULONG attributes;
  void* security_descriptor;
  void* security_quality_of_service;
};
// The static_assert holds the 64-bit layout for the native open call: each pointer-sized member is
// aligned to 8, so the two ULONGs carry padding after them.
static_assert(sizeof(ObjectAttributes64) == 48, "object attributes");

struct ClientId64 {
  HANDLE process;
  HANDLE thread;
};

typedef LONG(NTAPI* NtQueryInformationProcessFn)(HANDLE, ULONG, PVOID, ULONG, PULONG);
typedef LONG(NTAPI* NtOpenThreadFn)(PHANDLE, ACCESS_MASK, ObjectAttributes64*, ClientId64*);
typedef LONG(NTAPI* NtQueryInformationThreadFn)(HANDLE, ULONG, PVOID, ULONG, PULONG);
typedef HANDLE(WINAPI* CreateSnapshotFn)(DWORD, DWORD);
typedef BOOL(WINAPI* Thread32Fn)(HANDLE, LPTHREADENTRY32);

// Turns a FARPROC into the typed function pointer it is called through, by way of void*.
template <class F>
F Bind(FARPROC p) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

// Fits ReadTarget to StackWalk64's read callback. The walk's reads go through the cache, and a
// failed read reports 0 bytes read.
BOOL CALLBACK CachedRead(HANDLE process, DWORD64 address, PVOID buffer, DWORD size, LPDWORD read) {
  if (!ReadTarget(process, address, buffer, size)) {
    if (read) *read = 0;
    return FALSE;
  }
  if (read) *read = size;
  return TRUE;
}

// The four parameters that a function's caller left in its home slots.
void ReadHomeSlots(HANDLE process, uint64_t caller_stack, uint64_t params[4]) {
  uint64_t slots[4];
  // The slots go to a local first, so params keep the walker's values when the read fails.
  if (ReadTarget(process, caller_stack, slots, sizeof slots)) memcpy(params, slots, sizeof slots);
}

}  // namespace

NativeLayer& Native() {
  static NativeLayer layer;
  return layer;
}

bool IsOwnProcess(DWORD pid) { return pid != 0 && pid == GetCurrentProcessId(); }

int GetThreadList(DWORD pid, ThreadRecord* records, int max_records) {
  // The toolhelp functions are looked up at run time from the kernel32 handle that common::Library
  // holds.
  common::Library kernel(LoadLibraryA("kernel32"));
  if (!kernel.get()) {
    printf("failed to open kernel32, err(%d)\n", int(GetLastError()));
    return 0;
  }
  auto first = Bind<Thread32Fn>(GetProcAddress(kernel.get(), "Thread32First"));
  auto next = Bind<Thread32Fn>(GetProcAddress(kernel.get(), "Thread32Next"));
  auto snapshot_fn = Bind<CreateSnapshotFn>(GetProcAddress(kernel.get(), "CreateToolhelp32Snapshot"));
  if (!first || !next || !snapshot_fn) {
    printf("failed to load thread functions, err(%d)\n", int(GetLastError()));
    return 0;
  }
  Trace("Getting snapshot\n");
  common::Handle snapshot(snapshot_fn(TH32CS_SNAPTHREAD, 0));
  if (!snapshot.valid()) {
    printf("unable to create toolhelp snapshot, err(%d)\n", int(GetLastError()));
    return 0;
  }
  int count = 0;
  bool overflow = false;
  THREADENTRY32 entry;
  memset(&entry, 0, sizeof entry);
  entry.dwSize = sizeof entry;
  for (BOOL ok = first(snapshot.get(), &entry); ok; ok = next(snapshot.get(), &entry)) {
    // A thread past max_records is not stored but sets overflow, so the cut is printed once after
    // the loop. A pid with no threads gives 0.
    if (entry.th32OwnerProcessID != pid) continue;
    if (count >= max_records) {
      overflow = true;
      continue;
    }
    Trace("[%02d]  Acquiring tid %d\n", count, int(entry.th32ThreadID));
    records[count++].tid = entry.th32ThreadID;
  }
  if (overflow) {
    printf("process has more than %d threads, only the first %d are dumped\n", max_records, max_records);
  }
  return count;
}

HANDLE OpenThreadById(DWORD tid, DWORD pid) {
  auto open_thread = Bind<NtOpenThreadFn>(Native().open_thread);
  ObjectAttributes64 attributes;
  memset(&attributes, 0, sizeof attributes);
  attributes.length = sizeof attributes;
  // The client id names only the thread; the process half is left null.
  ClientId64 client = {nullptr, reinterpret_cast<HANDLE>(static_cast<uintptr_t>(tid))};
  common::Handle thread;
  LONG status = open_thread(thread.receive(), 0x1FFFFF, &attributes, &client);
  // A thread that ended after the list was taken may have left its id to a
  // thread of another process, which is not ours to suspend: that is taken
  // as the invalid id it is for the target.
  if (status == 0 && GetProcessIdOfThread(thread.get()) != pid) {
    thread.reset();
    status = LONG(0xC000000B);
  }
  if (status != 0) {
    printf("failed to open thread, err 0x%08x\n", unsigned(status));
    return nullptr;
  }
  return thread.release();
}

int GetProcStringWide(DWORD pid, int kind, std::wstring* out) {
  static const int kOffsets[] = {56, 80, 96, 112, 176, 192, 208};
  out->clear();
  // pid 4 is refused before any call, and the wide string stays empty.
  if (pid == 4) return 0;
  common::Handle process(OpenProcess(0x410, FALSE, pid));
  if (!process.get()) {
    Trace("GetProcString:  failed to open pid(%d), err(%d)\n", int(pid), int(GetLastError()));
    return 0;
  }
  auto query = Bind<NtQueryInformationProcessFn>(Native().query_information_process);
  uint8_t basic[48] = {};
  LONG status = query(process.get(), 0, basic, sizeof basic, nullptr);
  if (status != 0) {
    Trace("GetProcString:  failed to NtQueryInformationProcess, pid(%d), stat(%d)\n", int(pid), int(status));
    return 0;
  }
  uint64_t peb_address;
  // The eight bytes at offset 8 of the answer give the address of the next block read; the eight
  // at offset 32 of that block give the address of the 224-byte parameter block.
  memcpy(&peb_address, basic + 8, 8);
  uint8_t peb[40];
  if (!ReadProcessMemory(process.get(), reinterpret_cast<void*>(peb_address), peb, sizeof peb, nullptr)) {
    ReportError("GetProcessInfo:  failed to read PEB process memory, pid(%d)", int(pid));
    return 0;
  }
  uint64_t params_address;
  memcpy(&params_address, peb + 32, 8);
  uint8_t params[224];
  if (!ReadProcessMemory(process.get(), reinterpret_cast<void*>(params_address), params, sizeof params, nullptr)) {
    ReportError("GetProcessInfo:  failed to read process parameters, pid(%d)", int(pid));
    return 0;
  }
  if (kind < 0 || kind > 6) return 0;
  UnicodeString64 desc;
  // kOffsets picks which 16-byte string descriptor inside the 224 bytes is used. The descriptor is
  // taken as it stands in the target.
  memcpy(&desc, params + kOffsets[kind], sizeof desc);
  static uint16_t text[20480 / 2];
  // At most the 20480-byte static buffer is read, so a descriptor claiming more is cut. That
  // buffer is shared by every call.
  size_t want = desc.maximum_length;
  if (want > sizeof text) want = sizeof text;
  if (!ReadProcessMemory(process.get(), reinterpret_cast<void*>(desc.buffer), text, want, nullptr)) {
    Trace("GetProcString:  failed to read more junk, pid(%d), err(%d)\n", int(pid), int(GetLastError()));
    return 0;
  }
  // The smaller byte count is halved into UTF-16 units. For example, length 30 and maximum 32 give
  // 15 units; the result is then capped by what was read and by kProcStringSize - 1.
  size_t units = (desc.length < desc.maximum_length ? desc.length : desc.maximum_length) / 2;
  if (units > want / 2) units = want / 2;
  if (units > kProcStringSize - 1) units = kProcStringSize - 1;
  out->assign(reinterpret_cast<const wchar_t*>(text), units);
  return 1;
}

int GetProcString(DWORD pid, int kind, char* buffer, size_t size) {
  // A size of 0 leaves the buffer untouched; otherwise the buffer is emptied first, so a failure
  // leaves an empty string.
  if (size == 0) return 0;
  buffer[0] = '\0';
  std::wstring wide;
  if (!GetProcStringWide(pid, kind, &wide)) return 0;
  // In the ANSI code page ('?' for a character it cannot hold).
  std::string ansi = common::AnsiFromWide(wide);
  // The ANSI text is cut to the smaller of kProcStringSize - 1 and size - 1 bytes, and always ends
  // in a zero.
  size_t n = ansi.size() < kProcStringSize - 1 ? ansi.size() : kProcStringSize - 1;
  if (n > size - 1) n = size - 1;
  memcpy(buffer, ansi.data(), n);
  buffer[n] = '\0';
  return 1;
}

int GetProcImage(DWORD pid, char* directory, size_t directory_size, char* command_line, size_t command_line_size) {
  // Both outputs start empty and the function always gives 1. A string that cannot be read just
  // stays empty, and the directory is filled only when the image path was read.
  directory[0] = '\0';
  command_line[0] = '\0';
  GetProcString(pid, kCommandLine, command_line, command_line_size);
  static char image[kProcStringSize];
  if (GetProcString(pid, kImagePath, image, sizeof image)) {
    static char drive[kProcStringSize], dir[kProcStringSize];
    SplitPath(image, drive, dir, {}, {});
    snprintf(directory, directory_size, "%s%s", drive, dir);
  }
  return 1;
}

uint64_t ThreadStackBase(HANDLE process, HANDLE thread) {
  auto query = Bind<NtQueryInformationThreadFn>(Native().query_information_thread);
  if (!query || !thread) return 0;
  uint8_t basic[48] = {};
  if (query(thread, 0, basic, sizeof basic, nullptr) != 0) return 0;
  uint64_t teb;
  // The eight bytes at offset 8 of the thread answer give the address of a block; the stack base
  // is read from that address plus 8. Any failure gives 0.
  memcpy(&teb, basic + 8, 8);
  uint64_t stack_base = 0;
  SIZE_T got = 0;
  if (!ReadProcessMemory(process, reinterpret_cast<void*>(teb + 8), &stack_base, 8, &got) || got != 8) return 0;
  return stack_base;
}

int WalkStack(HANDLE process, HANDLE thread, CONTEXT* context, FrameRecord* frames, int max_frames) {
  if (!context) return 0;
  STACKFRAME64 frame;
  memset(&frame, 0, sizeof frame);
  frame.AddrPC.Offset = context->Rip;
  frame.AddrPC.Mode = AddrModeFlat;
  frame.AddrStack.Offset = context->Rsp;
  frame.AddrStack.Mode = AddrModeFlat;
  frame.AddrFrame.Offset = context->Rbp;
  frame.AddrFrame.Mode = AddrModeFlat;
  // A null reader lets StackWalk64 read the process itself. The cache is used only while it is
  // active.
  PREAD_PROCESS_MEMORY_ROUTINE64 reader = MemoryCache().active() ? CachedRead : nullptr;
  // A frame's stack pointer is where its function's caller called it from:
  // the four home slots of the function lie there, just above the return
  // address. So the parameters of frame n are read at the stack pointer of
  // frame n + 1; the outermost frame has no caller to read them from.
  bool walker_gave_none[kMaxFrames] = {};
  int n = 0;
  // The limit of kMaxFrames keeps n inside walker_gave_none, whatever max_frames the caller asks
  // for.
  while (n < max_frames && n < kMaxFrames) {
    if (!StackWalk64(IMAGE_FILE_MACHINE_AMD64, process, thread, &frame, context, reader,
                     SymFunctionTableAccess64, SymGetModuleBase64, nullptr)) {
      break;
    }
    FrameRecord& out = frames[n];
    out.pc = frame.AddrPC.Offset;
    for (int i = 0; i < 4; ++i) out.params[i] = frame.Params[i];
    walker_gave_none[n] = !out.params[0] && !out.params[1] && !out.params[2] && !out.params[3];
    // Frame n - 1 is filled from the home slots only when the walker gave it four zeros. Its slots
    // lie at frame n's stack pointer, so the fill happens one step late, and the outermost frame
    // keeps its zeros.
    if (n > 0 && walker_gave_none[n - 1]) ReadHomeSlots(process, frame.AddrStack.Offset, frames[n - 1].params);
    ++n;
  }
  return n;
}

uint32_t ReadProcessValue(HANDLE process, uint64_t address, void* buffer, size_t length) {
  // The buffer is zeroed first, so each return of 0 also leaves zeros in it. Addresses below
  // 0x10000 are not read at all.
  memset(buffer, 0, length);
  if (address < 0x10000) return 0;
  if (!ReadTarget(process, address, buffer, length)) {
    Trace("failed to read process memory at 0x%08x, len(%d), err(%d)\n", unsigned(address), int(length),
          int(GetLastError()));
    return 0;
  }
  if (length == 1) return *static_cast<uint8_t*>(buffer);
  if (length == 2) {
    uint16_t v;
    memcpy(&v, buffer, 2);
    return v;
  }
  uint32_t v = 0;
  // Lengths other than 1 and 2 give their first four bytes at most, read as little-endian: a
  // length of 8 gives the low half, and a length of 3 gives three bytes under a zero top byte.
  memcpy(&v, buffer, length < 4 ? length : 4);
  return v;
}

bool ReadTarget(HANDLE process, uint64_t address, void* buffer, size_t length) {
  TargetMemoryCache& cache = MemoryCache();
  if (cache.active()) return cache.Read(address, buffer, length);
  SIZE_T got = 0;
  // A short read counts as a failure; only the whole length succeeds.
  return ReadProcessMemory(process, reinterpret_cast<void*>(address), buffer, length, &got) && got == length;
}

// ------------------------------------------------------------ the cache

TargetMemoryCache& MemoryCache() {
  static TargetMemoryCache cache;
  return cache;
}

TargetMemoryCache::~TargetMemoryCache() {
  // Only the destructor frees the arena and the index; End and Begin keep them for the next
  // capture.
  if (arena_) VirtualFree(arena_, 0, MEM_RELEASE);
  if (index_) VirtualFree(index_, 0, MEM_RELEASE);
}

bool TargetMemoryCache::Prepare(size_t stack_pages) {
  if (stack_pages > kMaxStackPages) stack_pages = kMaxStackPages;
  size_t pages = stack_pages + kLoosePages;
  stack_pages_ = stack_pages;
  // An arena that is already large enough is reused as it is; a smaller one is freed and allocated
  // again. If the allocation fails, pages_ stays 0 and Prepare gives false.
  if (arena_ && pages_ < pages) {
    VirtualFree(arena_, 0, MEM_RELEASE);
    arena_ = nullptr;
  }
  if (!arena_) {
    pages_ = 0;
    arena_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, pages * kPage, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (arena_) pages_ = pages;
  }
  size_t slots = 1;
  while (slots < 2 * pages + 2) slots <<= 1;
  if (index_ && index_size_ < slots) {
    VirtualFree(index_, 0, MEM_RELEASE);
    index_ = nullptr;
  }
  if (!index_) {
    index_size_ = 0;
    index_ = static_cast<Slot*>(VirtualAlloc(nullptr, slots * sizeof(Slot), MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    if (index_) index_size_ = slots;
  }
  index_bits_ = 0;
  while ((size_t(1) << index_bits_) < index_size_) ++index_bits_;
  return arena_ && index_;
}

void TargetMemoryCache::Begin(HANDLE process) {
  // Without room the process is not set, so active() stays false and every read goes straight to
  // the target. reads_ is not reset here.
  if (!arena_ || !index_) return;
  memset(index_, 0, index_size_ * sizeof(Slot));
  used_stack_pages_ = 0;
  used_loose_pages_ = 0;
  used_slots_ = 0;
  reserved_slots_ = 0;
  process_ = process;
}

void TargetMemoryCache::End() { process_ = nullptr; }

TargetMemoryCache::Slot* TargetMemoryCache::Find(uint64_t page, bool* found) {
  // Page numbers are stored plus one, so that 0 marks an empty slot.
  uint64_t key = page + 1;
  // The top bits of the product: one index of index_size_.
  size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> (64 - index_bits_)) & (index_size_ - 1);
  for (;;) {
    Slot& s = index_[i];
    if (s.page == key) {
      *found = true;
      return &s;
    }
    if (s.page == 0) {
      *found = false;
      return &s;
    }
    i = (i + 1) & (index_size_ - 1);
  }
}

void TargetMemoryCache::Insert(uint64_t page, int32_t index) {
  // Once the index would reach half full, the page is simply not indexed, and later reads of it
  // miss again.
  if (used_slots_ + 1 >= index_size_ / 2) return;
  bool found = false;
  Slot* s = Find(page, &found);
  if (!found) ++used_slots_;
  s->page = page + 1;
  s->index = index;
}

int64_t TargetMemoryCache::Take(size_t* pages, bool loose) {
  // Loose pages sit after the stack pages in the arena. With stack_pages_ 100 and 3 loose pages
  // used, the next loose page is at index 103. A request is cut to what is left in its part.
  size_t room = loose ? pages_ - stack_pages_ : stack_pages_;
  size_t& used = loose ? used_loose_pages_ : used_stack_pages_;
  size_t left = room > used ? room - used : 0;
  if (*pages > left) *pages = left;
  if (*pages == 0 || used_slots_ + reserved_slots_ + *pages + 1 >= index_size_ / 2) return -1;
  int64_t at = int64_t((loose ? stack_pages_ : 0) + used);
  used += *pages;
  // Slots are reserved for pages whose read is still under way, so the inserts that other threads
  // make meanwhile cannot fill the index past the limit.
  reserved_slots_ += *pages;
  ++reads_;
  return at;
}

const uint8_t* TargetMemoryCache::Page(uint64_t page, bool* unreadable) {
  // A page not yet cached is read into the loose room outside the lock,
  // so that the crew's copies go on meanwhile.
  *unreadable = false;
  bool found = false;
  AcquireSRWLockExclusive(&lock_);
  Slot* s = Find(page, &found);
  if (found) {
    int32_t index = s->index;
    ReleaseSRWLockExclusive(&lock_);
    if (index < 0) *unreadable = true;
    return index < 0 ? nullptr : arena_ + size_t(index) * kPage;
  }
  size_t pages = 1;
  int64_t at = Take(&pages, true);
  ReleaseSRWLockExclusive(&lock_);
  // A full cache gives null with unreadable false, and Read then reads the target directly.
  if (at < 0) return nullptr;
  uint8_t* dst = arena_ + size_t(at) * kPage;
  SIZE_T got = 0;
  bool read = ReadProcessMemory(process_, reinterpret_cast<void*>(page * kPage), dst, kPage, &got) && got == kPage;
  AcquireSRWLockExclusive(&lock_);
  --reserved_slots_;
  // A failed read is indexed as -1, so later reads of that page fail at once without touching the
  // target again.
  Insert(page, read ? int32_t(at) : -1);
  ReleaseSRWLockExclusive(&lock_);
  if (!read) *unreadable = true;
  return read ? dst : nullptr;
}

uint64_t TargetMemoryCache::Preload(uint64_t address, uint64_t end, size_t max_pages, bool loose) {
  // The members of a capture crew preload side by side: each takes its
  // pages of the arena and its room in the index under the lock, reads
  // outside it, and indexes what it read under it again.
  if (!process_ || end <= address) return 0;
  uint64_t first = address / kPage;
  // The range is widened to whole pages. For example, address 0x1010 and end 0x3000 cover pages 1
  // and 2; if both are taken, the call gives 3 * 4096 - 0x1010 = 8176 bytes.
  uint64_t last = (end + kPage - 1) / kPage;
  size_t pages = size_t(last - first);
  if (pages > kMaxPreloadPages) pages = kMaxPreloadPages;
  if (pages > max_pages) pages = max_pages;
  AcquireSRWLockExclusive(&lock_);
  int64_t at = Take(&pages, loose);
  ReleaseSRWLockExclusive(&lock_);
  if (at < 0) return 0;
  SIZE_T got = 0;
  bool read = ReadProcessMemory(process_, reinterpret_cast<void*>(first * kPage), arena_ + size_t(at) * kPage,
                                pages * kPage, &got) &&
              got == pages * kPage;
  AcquireSRWLockExclusive(&lock_);
  // All reserved slots are released whether or not the read succeeded. Pages are indexed only
  // after a full read, so a short copy caches nothing and the call gives 0.
  reserved_slots_ -= pages;
  if (read) {
    for (size_t i = 0; i < pages; ++i) Insert(first + i, int32_t(size_t(at) + i));
  }
  ReleaseSRWLockExclusive(&lock_);
  return read ? (first + pages) * kPage - address : 0;
}

bool TargetMemoryCache::Read(uint64_t address, void* buffer, size_t length) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  while (length > 0) {
    uint64_t page = address / kPage;
    size_t offset = size_t(address % kPage);
    // A read is split at page edges. For example, 0x20 bytes at 0x1FF0 are taken as 0x10 bytes
    // from page 1 at offset 0xFF0 and 0x10 bytes from page 2.
    size_t n = kPage - offset < length ? kPage - offset : length;
    bool unreadable = false;
    const uint8_t* src = Page(page, &unreadable);
    // A page already marked unreadable fails the whole read with ERROR_NOACCESS, even when earlier
    // chunks were copied.
    if (unreadable) {
      SetLastError(ERROR_NOACCESS);
      return false;
    }
    if (!src) {
      // The cache is full: read directly.
      SIZE_T got = 0;
      AcquireSRWLockExclusive(&lock_);
      ++reads_;
      ReleaseSRWLockExclusive(&lock_);
      if (!ReadProcessMemory(process_, reinterpret_cast<void*>(address), out, n, &got) || got != n) {
        SetLastError(ERROR_NOACCESS);
        return false;
      }
    } else {
      memcpy(out, src + offset, n);
    }
    out += n;
    address += n;
    length -= n;
  }
  return true;
}

}  // namespace stackpeek
