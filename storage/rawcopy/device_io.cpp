/*
 * Reads and writes devices through overlapped transfers whose completion routine runs on the
 * calling thread. That thread waits in alertable sleep until the routine marks the transfer done.
 * The read and write calls come from a table that can be replaced, and buffers come from
 * VirtualAlloc, which returns them page-aligned.
 */
#include "device_io.h"

namespace rawcopy {

namespace {

// What the completion routine reports back; the OVERLAPPED record's event
// member points here.
struct Completion {
  DWORD bytes;
  DWORD error;
  DWORD done;
};

VOID CALLBACK IoCompletion(DWORD error, DWORD bytes, LPOVERLAPPED overlapped) {
  // With completion routines the system leaves hEvent unused, so it carries the Completion record.
  Completion* c = static_cast<Completion*>(overlapped->hEvent);
  c->error = error;
  c->bytes = bytes;
  c->done = 1;
}

int64_t Transfer(bool write, HANDLE handle, void* buffer, DWORD count, uint64_t offset) {
  Completion completion{0, 0, 0};
  OVERLAPPED overlapped{};
  // A 64-bit offset splits into halves: 0x100000200 gives Offset 0x200 and OffsetHigh 1.
  overlapped.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  overlapped.OffsetHigh = static_cast<DWORD>(offset >> 32);
  overlapped.hEvent = &completion;
  BOOL started = write ? device_calls().write(handle, buffer, count, &overlapped, IoCompletion)
                       : device_calls().read(handle, buffer, count, &overlapped, IoCompletion);
  if (!started) {
    // A read at or past the end counts as zero bytes read, not as a failure.
    if (!write && GetLastError() == ERROR_HANDLE_EOF) return 0;
    return -1;
  }
  while (!completion.done) SleepEx(INFINITE, TRUE);
  if (!write && completion.error == ERROR_HANDLE_EOF) return 0;
  if (completion.error != 0) {
    // Restored so that the caller's GetLastError sees why the transfer failed.
    SetLastError(completion.error);
    return -1;
  }
  return completion.bytes;
}

}  // namespace

DeviceCalls& device_calls() {
  static DeviceCalls calls{ReadFileEx, WriteFileEx};
  return calls;
}

int64_t OverlappedRead(HANDLE handle, void* buffer, DWORD count, uint64_t offset) {
  return Transfer(false, handle, buffer, count, offset);
}

int64_t OverlappedWrite(HANDLE handle, const void* buffer, DWORD count, uint64_t offset) {
  return Transfer(true, handle, const_cast<void*>(buffer), count, offset);
}

void* AllocAligned(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); }

void FreeAligned(void* p) {
  if (p != nullptr) VirtualFree(p, 0, MEM_RELEASE);
}

}  // namespace rawcopy
