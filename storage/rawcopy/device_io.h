// Device transfers: overlapped reads and writes at a 64-bit offset whose
// completion routine runs on this thread during an alertable sleep, and the
// sector-aligned memory that unbuffered transfers need.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace rawcopy {

constexpr size_t kSector = 512;

// The two calls that start a transfer. Tests put a recording pair here.
struct DeviceCalls {
  BOOL(WINAPI* read)(HANDLE, LPVOID, DWORD, LPOVERLAPPED, LPOVERLAPPED_COMPLETION_ROUTINE);
  BOOL(WINAPI* write)(HANDLE, LPCVOID, DWORD, LPOVERLAPPED, LPOVERLAPPED_COMPLETION_ROUTINE);
};
DeviceCalls& device_calls();

// Bytes transferred, or -1 (the system's error stays in GetLastError).
// A read at the end of the medium gives 0.
int64_t OverlappedRead(HANDLE handle, void* buffer, DWORD count, uint64_t offset);
int64_t OverlappedWrite(HANDLE handle, const void* buffer, DWORD count, uint64_t offset);

// Page-aligned memory, released with FreeAligned.
void* AllocAligned(size_t bytes);
void FreeAligned(void* p);

}  // namespace rawcopy
