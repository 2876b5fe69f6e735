#include "common/file_identity.h"

#include "common/ansi_names.h"
#include "common/full_path.h"
#include "common/handle.h"
#include "common/paths.h"

namespace common {

namespace {

// Far past the end of any file: locking a byte there changes nothing a
// reader or writer sees.
constexpr DWORD kProbeOffsetHigh = 0x40000000;

// A one-byte exclusive lock far past the end, released when it goes.
class ProbeLock {
 public:
  explicit ProbeLock(HANDLE handle) : handle_(handle) {
    OVERLAPPED where = Where();
    locked_ = LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where) != 0;
    refused_ = !locked_ && GetLastError() == ERROR_LOCK_VIOLATION;
  }
  ~ProbeLock() {
    OVERLAPPED where = Where();
    if (locked_) UnlockFileEx(handle_, 0, 1, 0, &where);
  }
  ProbeLock(const ProbeLock&) = delete;
  ProbeLock& operator=(const ProbeLock&) = delete;
  bool locked() const { return locked_; }
  bool refused() const { return refused_; }

 private:
  static OVERLAPPED Where() {
    OVERLAPPED o{};
    o.OffsetHigh = kProbeOffsetHigh;
    return o;
  }
  HANDLE handle_;
  bool locked_ = false;
  bool refused_ = false;
};

// A handle on what a name leads to, file or folder, taken from no one:
// with read access where it can be had (a lock can then be tried on it),
// else with none.
Handle OpenForIdentity(const std::wstring& name) {
  std::wstring path = ExtendedPath(name);
  if (path.empty()) return Handle();
  const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  Handle h(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                       nullptr));
  if (!h.valid()) {
    h.reset(CreateFileW(path.c_str(), 0, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  }
  return h;
}

std::wstring RawFinalPath(HANDLE handle) {
  std::wstring buf(MAX_PATH, L'\0');
  for (int tries = 0; tries < 3; ++tries) {
    DWORD n = GetFinalPathNameByHandleW(handle, &buf[0], static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return std::wstring();
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.assign(n + 1, L'\0');
  }
  return std::wstring();
}

bool EqualNoCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
         CSTR_EQUAL;
}

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  if (path_text::IsSlash(folder.back())) return folder + name;
  return folder + L"\\" + name;
}

}  // namespace

bool operator==(const FileId& a, const FileId& b) {
  return a.volume == b.volume && a.index_high == b.index_high && a.index_low == b.index_low;
}
bool operator!=(const FileId& a, const FileId& b) { return !(a == b); }

bool IdOfHandle(HANDLE handle, FileId* id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(handle, &info)) return false;
  id->volume = info.dwVolumeSerialNumber;
  id->index_high = info.nFileIndexHigh;
  id->index_low = info.nFileIndexLow;
  return true;
}

std::wstring FinalPath(HANDLE handle) {
  std::wstring path = OrdinaryPath(RawFinalPath(handle));
  if (path.empty() || !IsFullPath(path)) return std::wstring();
  Handle again = OpenForIdentity(path);
  if (!again.valid() || !IsSameFile(handle, again.get())) return std::wstring();
  return path;
}

std::string FinalPathAnsi(HANDLE handle) {
  std::string ansi;
  std::wstring path = FinalPath(handle);
  if (path.empty() || !ExactAnsi(path, &ansi)) return std::string();
  return ansi;
}

std::wstring SystemName(const std::wstring& name) {
  Handle h = OpenForIdentity(name);
  std::wstring path = h.valid() ? FinalPath(h.get()) : std::wstring();
  return path.empty() ? name : path;
}

std::string SystemName(const std::string& name) {
  Handle h = OpenForIdentity(WideFromAnsi(name));
  std::string path = h.valid() ? FinalPathAnsi(h.get()) : std::string();
  return path.empty() ? name : path;
}

// Equal volume serial numbers and file indexes are not enough under Wine:
// every drive that maps to a Unix folder reports volume serial 0, and the
// file index is the inode number, so two different files on two mounts
// (two tmpfs disks under one drive) can have equal identities. A lock then
// decides: one taken through the first handle refuses the second exactly
// when they share the file (hard links to one file too). Where no lock can
// be taken (a handle without read or write access, a folder), the system's
// paths decide, and without those the identity alone: a caller that
// refuses to overwrite its own input is safer taking a match as one.
// Wine also reads a handle's volume serial through the drive it finds for
// the file at that moment, so a drive letter another process makes on a
// folder above it meanwhile can give two handles of one file two serials:
// the lock decides there too, and only without one do the serials count.
bool IsSameFile(HANDLE a, HANDLE b) {
  FileId ia, ib;
  if (!IdOfHandle(a, &ia) || !IdOfHandle(b, &ib)) return false;
  if (ia.index_high != ib.index_high || ia.index_low != ib.index_low) return false;
  {
    ProbeLock first(a);
    if (first.locked()) {
      ProbeLock second(b);
      if (second.locked()) return false;
      if (second.refused()) return true;
    }
  }
  if (ia.volume != ib.volume) return false;
  std::wstring pa = OrdinaryPath(RawFinalPath(a)), pb = OrdinaryPath(RawFinalPath(b));
  return pa.empty() || pb.empty() || EqualNoCase(pa, pb);
}

bool IsSameFile(HANDLE open_file, const std::wstring& name) {
  Handle other = OpenForIdentity(name);
  return other.valid() && IsSameFile(open_file, other.get());
}

bool IsSameFile(HANDLE open_file, const std::string& name) { return IsSameFile(open_file, WideFromAnsi(name)); }

bool IsSameFile(const std::wstring& a, const std::wstring& b) {
  Handle first = OpenForIdentity(a);
  return first.valid() && IsSameFile(first.get(), b);
}

bool IsSameFile(const std::string& a, const std::string& b) { return IsSameFile(WideFromAnsi(a), WideFromAnsi(b)); }

bool IsSameFile(const char* a, const char* b) {
  return a != nullptr && b != nullptr && IsSameFile(std::string(a), std::string(b));
}

bool IsSameFile(const wchar_t* a, const wchar_t* b) {
  return a != nullptr && b != nullptr && IsSameFile(std::wstring(a), std::wstring(b));
}

FolderLinks::FolderLinks(const std::wstring& folder) : folder_(folder) {
  Handle folder_handle = OpenForIdentity(folder.empty() ? std::wstring(L".") : folder);
  if (folder_handle.valid()) folder_final_ = OrdinaryPath(RawFinalPath(folder_handle.get()));
}

bool FolderLinks::IsLinkElsewhere(const std::wstring& name, DWORD attrs) const {
  if (attrs == INVALID_FILE_ATTRIBUTES) return false;
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) return true;
  if (folder_final_.empty()) return false;
  std::wstring entry = Join(folder_, name);
  Handle entry_handle = OpenForIdentity(entry);
  if (!entry_handle.valid()) return false;
  std::wstring entry_final = OrdinaryPath(RawFinalPath(entry_handle.get()));
  if (entry_final.empty()) return false;
  if (!EqualNoCase(WithoutClosingSlashes(FolderOf(entry_final)), WithoutClosingSlashes(folder_final_))) return true;
  std::wstring last = LastPartOf(entry_final);
  if (EqualNoCase(last, name)) return false;
  // The entry may have been named by its short name: its long name is its own.
  std::wstring full;
  if (MakeAbsolute(entry, &full) != PathStatus::kOk) return true;
  if (full.size() >= MAX_PATH) full = ExtendedPath(entry);
  std::wstring long_name(MAX_PATH, L'\0');
  for (int tries = 0; tries < 2; ++tries) {
    DWORD n = GetLongPathNameW(full.c_str(), &long_name[0], static_cast<DWORD>(long_name.size()));
    if (n == 0) return true;
    if (n < long_name.size()) {
      long_name.resize(n);
      return !EqualNoCase(LastPartOf(long_name), last);
    }
    long_name.assign(n + 1, L'\0');
  }
  return true;
}

bool IsLinkElsewhere(const std::wstring& folder, const std::wstring& name) {
  std::wstring extended = ExtendedPath(Join(folder, name));
  if (extended.empty()) return false;
  DWORD attrs = GetFileAttributesW(extended.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES) return false;
  return FolderLinks(folder).IsLinkElsewhere(name, attrs);
}

bool IsLinkElsewhere(const std::string& folder, const std::string& name) {
  return IsLinkElsewhere(WideFromAnsi(folder), WideFromAnsi(name));
}

bool IsLinkElsewhere(const std::wstring& path) {
  std::wstring p = WithoutClosingSlashes(path);
  return IsLinkElsewhere(FolderOf(p), LastPartOf(p));
}

bool IsLinkElsewhere(const std::string& path) { return IsLinkElsewhere(WideFromAnsi(path)); }

}  // namespace common
