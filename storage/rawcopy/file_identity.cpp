#include "file_identity.h"

#include "path_parts.h"

namespace rawcopy {

namespace {

// Far past the end of any file: locking a byte there changes nothing a
// reader or writer sees.
constexpr DWORD kProbeOffsetHigh = 0x40000000;

class ProbeHandle {
 public:
  ProbeHandle(const std::string& path, DWORD access) { Reopen(path, access); }
  ~ProbeHandle() {
    if (valid()) CloseHandle(handle_);
  }
  ProbeHandle(const ProbeHandle&) = delete;
  ProbeHandle& operator=(const ProbeHandle&) = delete;
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 protected:
  void Reopen(const std::string& path, DWORD access) {
    if (valid()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (path.empty() || path.size() >= MAX_PATH) return;
    handle_ = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A one-byte exclusive lock far past the end, released when it goes.
class ProbeLock {
 public:
  explicit ProbeLock(HANDLE handle) : handle_(handle) {
    locked_ = LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, Where()) != 0;
    error_ = locked_ ? 0 : GetLastError();
  }
  ~ProbeLock() {
    if (locked_) UnlockFileEx(handle_, 0, 1, 0, Where());
  }
  ProbeLock(const ProbeLock&) = delete;
  ProbeLock& operator=(const ProbeLock&) = delete;
  bool locked() const { return locked_; }
  bool refused() const { return error_ == ERROR_LOCK_VIOLATION; }

 private:
  OVERLAPPED* Where() {
    overlapped_ = OVERLAPPED{};
    overlapped_.OffsetHigh = kProbeOffsetHigh;
    return &overlapped_;
  }
  HANDLE handle_;
  OVERLAPPED overlapped_{};
  bool locked_ = false;
  DWORD error_ = 0;
};

// Reads what a name leads to where it can, else only its attributes.
class ProbeName : public ProbeHandle {
 public:
  explicit ProbeName(const std::string& path) : ProbeHandle(path, GENERIC_READ) {
    if (!valid()) Reopen(path, 0);
  }
};

}  // namespace

std::string FinalPath(HANDLE handle) {
  char buf[MAX_PATH * 4];
  DWORD n = GetFinalPathNameByHandleA(handle, buf, sizeof buf, FILE_NAME_NORMALIZED);
  if (n == 0 || n >= sizeof buf) return std::string();
  return std::string(buf, n);
}

// Equal identities, then: a lock taken through one handle refuses the other
// exactly when they share the file. Where no lock can be taken, the final
// path names decide, and without those the identity alone: refusing a copy
// is better than losing a file.
bool IsSameFile(HANDLE a, HANDLE b) {
  FileId ia, ib;
  if (!IdOfHandle(a, &ia) || !IdOfHandle(b, &ib) || !(ia == ib)) return false;
  ProbeLock first(a);
  if (first.locked()) {
    ProbeLock second(b);
    if (second.locked()) return false;
    if (second.refused()) return true;
  }
  std::string pa = FinalPath(a), pb = FinalPath(b);
  return pa.empty() || pb.empty() || EqualNoCase(pa, pb);
}

bool operator==(const FileId& a, const FileId& b) {
  return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
}

bool IdOfHandle(HANDLE handle, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id->volume = info.dwVolumeSerialNumber;
  id->index_high = info.nFileIndexHigh;
  id->index_low = info.nFileIndexLow;
  return true;
}

bool IdOfPath(const std::string& path, FileId* id) {
  ProbeHandle probe(path, 0);
  return probe.valid() && IdOfHandle(probe.get(), id);
}

bool IsSameFile(HANDLE open_file, const std::string& path) {
  ProbeName other(path);
  return other.valid() && IsSameFile(open_file, other.get());
}

bool IsSameFile(const std::string& a, const std::string& b) {
  ProbeName first(a);
  return first.valid() && IsSameFile(first.get(), b);
}

}  // namespace rawcopy
