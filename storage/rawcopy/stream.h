// One open file or device. Files use ordinary reads and writes; devices are
// opened unbuffered and moved in whole 512-byte sectors at sector-aligned
// offsets through the overlapped transfers of device_io.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/handle.h"

namespace rawcopy {

constexpr uint64_t kUnknownSize = ~0ULL;
// Physical drives are read and written from this offset on.
constexpr uint64_t kPhysicalDriveStart = 1024;

struct StreamHandle {
  common::Handle handle;    // empty: closed or never opened
  int is_device = 0;
  uint64_t size = 0;        // devices: length, or kUnknownSize; files: 0
  uint64_t position = 0;    // devices: offset of the next transfer
};

// 0 opened, 1 failed.
int OpenStream(StreamHandle* stream, const std::string& name, bool for_reading, bool append);
// The same for a name known to be a file, never a device (a search entry
// that is no directory): opened without the device tests.
int OpenFileStream(StreamHandle* stream, const std::string& name, bool for_reading, bool append);
// A file opened for writing elsewhere, at its start; the stream owns it.
void AdoptFileStream(StreamHandle* stream, HANDLE file);
// Bytes read, 0 at the end, -1 on error.
int64_t ReadStream(StreamHandle* stream, void* buffer, size_t count);
// Bytes accepted. A failure gives -1, or the bytes written before it when
// there were some; errno is ENOSPC for a full disk, else EBADF.
int64_t WriteStream(StreamHandle* stream, const void* data, size_t count);
// Devices: their length; files: their size, 0 when it cannot be read.
uint64_t StreamSize(const StreamHandle& stream);
// The partition length, or kUnknownSize.
uint64_t PartitionLength(HANDLE handle);
// The partition length, else the disk length, else the size of what the
// name leads to when that is above 0, else kUnknownSize.
uint64_t DeviceLength(HANDLE handle);
// 0, or 1 on failure. A device gives the current time.
int GetSourceTime(const StreamHandle& stream, FILETIME* time);
// Creation, access and write time; 0, or 1 on failure.
int SetStreamTimes(const StreamHandle& stream, const FILETIME& time);
void CloseStream(StreamHandle* stream);
bool StreamIsOpen(const StreamHandle& stream);

}  // namespace rawcopy
