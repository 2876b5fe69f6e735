#include "stream.h"

#include <winioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device_io.h"
#include "device_name.h"

namespace rawcopy {

namespace {

constexpr DWORD kDeviceFlags = FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED | FILE_FLAG_SEQUENTIAL_SCAN;
// GENERIC_WRITE without FILE_WRITE_DATA: writes go to the end of the file.
constexpr DWORD kAppendAccess =
    STANDARD_RIGHTS_WRITE | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA | SYNCHRONIZE;
constexpr DWORD kPartitionInfoSize = 144;
constexpr size_t kPartitionLengthOffset = 16;
constexpr size_t kBounceBytes = 64 * 1024;
// The sector buffer has a page of its own, so that the bounce area after it
// starts on a page boundary too.
constexpr size_t kSectorPage = 4096;

// One sector for partial-sector writes and a bounce area for whole sectors
// whose data does not start on a sector boundary; both aligned.
struct SectorScratch {
  unsigned char* sector = nullptr;
  unsigned char* bounce = nullptr;
};

SectorScratch& Scratch() {
  static SectorScratch scratch;
  if (scratch.sector == nullptr) {
    auto* p = static_cast<unsigned char*>(AllocAligned(kSectorPage + kBounceBytes));
    if (p != nullptr) {
      scratch.sector = p;
      scratch.bounce = p + kSectorPage;
    }
  }
  return scratch;
}

int64_t FailWrite() {
  errno = GetLastError() == ERROR_DISK_FULL ? ENOSPC : EBADF;
  return -1;
}

uint64_t Remaining(const StreamHandle& s, uint64_t count) {
  if (s.size == kUnknownSize) return count;
  if (s.position >= s.size) return 0;
  return std::min<uint64_t>(count, s.size - s.position);
}

// Reads the sector at base, puts count bytes of data at offset in it and
// writes it back.
bool PatchSector(StreamHandle* s, uint64_t base, size_t offset, const unsigned char* data, size_t count) {
  unsigned char* sector = Scratch().sector;
  if (OverlappedRead(s->handle.get(), sector, kSector, base) != static_cast<int64_t>(kSector)) return false;
  memcpy(sector + offset, data, count);
  return OverlappedWrite(s->handle.get(), sector, kSector, base) == static_cast<int64_t>(kSector);
}

int64_t WriteDevice(StreamHandle* s, const unsigned char* data, size_t count) {
  const size_t n = static_cast<size_t>(Remaining(*s, count));
  SectorScratch& scratch = Scratch();
  if (scratch.sector == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FailWrite();
  }
  size_t done = 0;
  size_t in_sector = static_cast<size_t>(s->position % kSector);
  if (in_sector != 0 && n > 0) {
    size_t k = std::min(n, kSector - in_sector);
    if (!PatchSector(s, s->position - in_sector, in_sector, data, k)) return FailWrite();
    s->position += k;
    done += k;
  }
  size_t whole = (n - done) / kSector * kSector;
  while (whole > 0) {
    const unsigned char* p = data + done;
    size_t chunk = whole;
    if (reinterpret_cast<uintptr_t>(p) % kSector != 0) {
      chunk = std::min(whole, kBounceBytes);
      memcpy(scratch.bounce, p, chunk);
      p = scratch.bounce;
    }
    if (OverlappedWrite(s->handle.get(), p, static_cast<DWORD>(chunk), s->position) != static_cast<int64_t>(chunk)) {
      return FailWrite();
    }
    s->position += chunk;
    done += chunk;
    whole -= chunk;
  }
  if (done < n) {
    if (!PatchSector(s, s->position, 0, data + done, n - done)) return FailWrite();
    s->position += n - done;
  }
  return static_cast<int64_t>(n);
}

int64_t WriteFileAll(StreamHandle* s, const unsigned char* data, size_t count) {
  size_t done = 0;
  while (done < count) {
    errno = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(count - done, 0x40000000));
    DWORD wrote = 0;
    if (!WriteFile(s->handle.get(), data + done, want, &wrote, nullptr)) {
      FailWrite();
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    if (wrote == 0) {
      // Nothing more is accepted: the disk is full.
      errno = ENOSPC;
      return done > 0 ? static_cast<int64_t>(done) : -1;
    }
    done += wrote;
  }
  return static_cast<int64_t>(done);
}

// An empty file is left as it is: cutting it to zero again costs nothing
// here, but some file systems (ext4, which Wine's drives often sit on) take
// a cut to zero followed by writes as a file being replaced, and write the
// whole file out to the disk when it is closed.
bool HoldsData(HANDLE h) {
  LARGE_INTEGER size;
  return !GetFileSizeEx(h, &size) || size.QuadPart != 0;
}

}  // namespace

uint64_t PartitionLength(HANDLE handle) {
  unsigned char info[kPartitionInfoSize];
  DWORD got = 0;
  if (!DeviceIoControl(handle, IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, info, sizeof info, &got, nullptr) ||
      got < kPartitionLengthOffset + 8) {
    return kUnknownSize;
  }
  uint64_t length;
  memcpy(&length, info + kPartitionLengthOffset, sizeof length);
  return length;
}

uint64_t DeviceLength(HANDLE handle) {
  uint64_t length = PartitionLength(handle);
  if (length != kUnknownSize) return length;
  GET_LENGTH_INFORMATION info;
  DWORD got = 0;
  if (DeviceIoControl(handle, IOCTL_DISK_GET_LENGTH_INFO, nullptr, 0, &info, sizeof info, &got, nullptr) &&
      got >= sizeof info) {
    return static_cast<uint64_t>(info.Length.QuadPart);
  }
  LARGE_INTEGER size;
  if (GetFileSizeEx(handle, &size) && size.QuadPart > 0) return static_cast<uint64_t>(size.QuadPart);
  return kUnknownSize;
}

int OpenStream(StreamHandle* stream, const std::string& name, bool for_reading, bool append) {
  std::string text = name;
  std::string volume;
  stream->is_device = IsDeviceName(text, &volume) ? 1 : 0;
  // A name in the device namespace can lead to a mount point as well.
  if (stream->is_device && volume.empty()) MountPointVolumeName(name, &volume);
  if (!volume.empty()) {
    text = volume;
  } else if (!stream->is_device) {
    // A file is opened by the name as the caller gives it (see AsTyped).
    text = name;
  }
  if (!stream->is_device) return OpenFileStream(stream, text, for_reading, append);
  if (text.empty() || text.size() >= MAX_PATH) return 1;
  DWORD access = for_reading ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  HANDLE h = CreateFileA(text.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         kDeviceFlags, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  stream->handle.reset(h);
  stream->size = DeviceLength(h);
  stream->position = IsPhysicalDriveName(text) ? kPhysicalDriveStart : 0;
  return 0;
}

int OpenFileStream(StreamHandle* stream, const std::string& name, bool for_reading, bool append) {
  stream->is_device = 0;
  if (name.empty() || name.size() >= MAX_PATH) return 1;
  DWORD access = for_reading ? GENERIC_READ : GENERIC_WRITE;
  // An appended file takes every write at its end as it is then, not at
  // the end it had when it was opened: another run appending to it at the
  // same time adds its data instead of overwriting this run's, and this
  // run's writes never land on the other's.
  if (!for_reading && append) access = kAppendAccess;
  HANDLE h = CreateFileA(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         for_reading ? OPEN_EXISTING : OPEN_ALWAYS, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  stream->handle.reset(h);
  stream->size = 0;
  stream->position = 0;
  if (!for_reading) {
    if (append) {
      SetFilePointer(h, 0, nullptr, FILE_END);
    } else if (HoldsData(h)) {
      SetFilePointer(h, 0, nullptr, FILE_BEGIN);
      SetEndOfFile(h);
    }
  }
  return 0;
}

void AdoptFileStream(StreamHandle* stream, HANDLE file) {
  stream->handle.reset(file);
  stream->is_device = 0;
  stream->size = 0;
  stream->position = 0;
}

int64_t ReadStream(StreamHandle* stream, void* buffer, size_t count) {
  if (!stream->is_device) {
    DWORD got = 0;
    if (!ReadFile(stream->handle.get(), buffer, static_cast<DWORD>(count), &got, nullptr)) {
      printf("ReadFile error: %d\n", static_cast<int>(GetLastError()));
      return -1;
    }
    return got;
  }
  DWORD n = static_cast<DWORD>(Remaining(*stream, count));
  if (n == 0) return 0;
  int64_t got = OverlappedRead(stream->handle.get(), buffer, n, stream->position);
  if (got > 0) stream->position += static_cast<uint64_t>(got);
  return got;
}

int64_t WriteStream(StreamHandle* stream, const void* data, size_t count) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  return stream->is_device ? WriteDevice(stream, bytes, count) : WriteFileAll(stream, bytes, count);
}

uint64_t StreamSize(const StreamHandle& stream) {
  if (stream.is_device) return stream.size;
  LARGE_INTEGER size;
  if (!GetFileSizeEx(stream.handle.get(), &size)) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

int GetSourceTime(const StreamHandle& stream, FILETIME* time) {
  if (stream.is_device) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    return SystemTimeToFileTime(&now, time) ? 0 : 1;
  }
  return GetFileTime(stream.handle.get(), nullptr, nullptr, time) ? 0 : 1;
}

int SetStreamTimes(const StreamHandle& stream, const FILETIME& time) {
  return SetFileTime(stream.handle.get(), &time, &time, &time) ? 0 : 1;
}

void CloseStream(StreamHandle* stream) {
  stream->handle.reset();
}

bool StreamIsOpen(const StreamHandle& stream) { return stream.handle.valid(); }

}  // namespace rawcopy

