#include "common/replacing_file.h"

#include <fcntl.h>
#include <io.h>

#include <vector>

#include "common/ansi_names.h"
#include "common/file_identity.h"
#include "common/full_path.h"
#include "common/handle.h"
#include "common/paths.h"

namespace common {

namespace {

// How many files beside one target runs of one tag may write at once.
constexpr unsigned kMaxBeside = 10;
// The longest name of one path part.
constexpr size_t kMaxPart = 255;
constexpr size_t kMaxTag = 32;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kChunk = 1u << 20;

bool GoodTag(const char* tag) {
  if (tag == nullptr || *tag == '\0') return false;
  size_t n = 0;
  for (const char* p = tag; *p; ++p, ++n) {
    char c = *p;
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok || n >= kMaxTag) return false;
  }
  return true;
}

// The k-th name beside target for tag: "<target>.<tag>.tmp", then
// "<target>.<tag>.<k>.tmp"; a target's name too long for the suffix is cut
// so that the name still fits one path part.
std::wstring BesideName(const std::wstring& target, const char* tag, unsigned k) {
  std::wstring suffix = L"." + WideFromAnsi(tag);
  if (k > 0) suffix += L"." + std::to_wstring(k);
  suffix += L".tmp";
  std::wstring part = LastPartOf(target);
  if (part.size() + suffix.size() > kMaxPart) part.resize(kMaxPart - suffix.size());
  return FolderOf(target) + L"\\" + part + suffix;
}

// A file of the scheme beside the target that no live run holds open (a
// killed run's) goes. A live run holds its file open, so the exclusive
// open below fails for it; an entry that is a link, or not a plain file,
// is left alone.
void RemoveIfStale(const std::wstring& name) {
  DWORD attrs = GetFileAttributesW(name.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) return;
  if (IsLinkElsewhere(name)) return;
  Handle h(CreateFileW(name.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return;
  if (attrs & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(h.get(), FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO gone{};
  gone.DeleteFile = TRUE;
  SetFileInformationByHandle(h.get(), FileDispositionInfo, &gone, sizeof gone);
}

// Which of the names beside target for tag are there now, read with one
// search of the folder. Under Wine every look for a name that is not there
// reads through the whole folder, so asking for each name in turn made
// replacing every file of a large folder cost the square of its size. A
// folder that cannot be searched gives every name, for the checks of
// RemoveIfStale to decide.
std::vector<bool> NamesBesideThere(const std::vector<std::wstring>& names) {
  std::vector<bool> there(names.size(), false);
  size_t common = names[0].size();
  for (const std::wstring& name : names) {
    size_t n = 0;
    while (n < common && n < name.size() && name[n] == names[0][n]) ++n;
    common = n;
  }
  WIN32_FIND_DATAW found;
  FindHandle find(FindFirstFileExW((names[0].substr(0, common) + L"*").c_str(), FindExInfoBasic, &found,
                                   FindExSearchNameMatch, nullptr, 0));
  if (!find.valid()) {
    DWORD e = GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_NO_MORE_FILES) there.assign(names.size(), true);
    return there;
  }
  do {
    // The search also matches short names: only a long name of the scheme
    // counts.
    for (size_t k = 0; k < names.size(); ++k) {
      if (_wcsicmp(found.cFileName, LastPartOf(names[k]).c_str()) == 0) there[k] = true;
    }
  } while (FindNextFileW(find.get(), &found));
  return there;
}

// Puts from in the place of to. A target another process holds open
// without sharing it for deleting (a reader of the old file, another run's
// rename at the same moment) refuses the rename only while it is held: the
// rename is tried again for about two seconds before the refusal stands.
bool RenameOver(const std::wstring& from, const std::wstring& to) {
  DWORD pause = 10;
  for (DWORD waited = 0;; waited += pause, pause = pause < 200 ? pause * 2 : pause) {
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    DWORD error = GetLastError();
    bool held = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    if (!held || waited >= 2000) {
      SetLastError(error);
      return false;
    }
    Sleep(pause);
  }
}

}  // namespace

bool ReplacingFile::Fail(ReplaceStatus status, DWORD error) {
  status_ = status;
  error_ = error;
  return false;
}

bool ReplacingFile::Open(const std::string& ansi_target, const char* tag, const ReplaceOptions& options) {
  if (IsLostName(ansi_target)) {
    Abandon();
    return Fail(ReplaceStatus::kBadName, ERROR_INVALID_NAME);
  }
  return Open(WideFromAnsi(ansi_target), tag, options);
}

bool ReplacingFile::Open(const std::wstring& target, const char* tag, const ReplaceOptions& options) {
  Abandon();
  options_ = options;
  target_.clear();
  temp_.clear();
  target_attributes_ = 0;
  written_ = 0;
  in_place_ = existed_ = write_failed_ = false;
  status_ = ReplaceStatus::kOk;
  error_ = 0;
  if (!GoodTag(tag) || target.empty()) return Fail(ReplaceStatus::kBadName, ERROR_INVALID_NAME);
  std::wstring full;
  PathStatus made = MakeAbsolute(target, &full);
  if (made != PathStatus::kOk) {
    return Fail(ReplaceStatus::kBadName, made == PathStatus::kTooLong ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_NAME);
  }
  // \\.\ names a device (NUL, CON and COM1 come out of GetFullPathName so).
  bool device_name = full.compare(0, 4, L"\\\\.\\") == 0;
  std::wstring path = device_name ? full : ExtendedPath(full);
  if (path.empty()) return Fail(ReplaceStatus::kBadName, ERROR_INVALID_NAME);

  // Opened for writing as a write in place would open it, but kept as it is.
  Handle probe(CreateFileW(path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!probe.valid()) {
    DWORD e = GetLastError();
    if (e == ERROR_PATH_NOT_FOUND) return Fail(ReplaceStatus::kNoFolder, e);
    if (e != ERROR_FILE_NOT_FOUND || device_name) return Fail(ReplaceStatus::kNotAFile, e);
    target_ = path;
    return MakeBeside(tag);
  }
  existed_ = true;
  if (device_name || GetFileType(probe.get()) != FILE_TYPE_DISK) {
    if (!options_.devices_in_place) return Fail(ReplaceStatus::kNotAFile, ERROR_INVALID_FUNCTION);
    target_ = path;
    file_ = std::move(probe);
    in_place_ = open_ = true;
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(probe.get(), &info)) target_attributes_ = info.dwFileAttributes;
  // Windows refuses the open above for a read-only file; Wine lets its
  // superuser through.
  if (target_attributes_ & FILE_ATTRIBUTE_READONLY) return Fail(ReplaceStatus::kNotAFile, ERROR_ACCESS_DENIED);
  target_ = path;
  if (IsLinkElsewhere(path)) {
    if (options_.links == LinkPolicy::kRefuse) return Fail(ReplaceStatus::kLink, ERROR_CANT_ACCESS_FILE);
    std::wstring behind = FinalPath(probe.get());
    if (behind.empty()) return Fail(ReplaceStatus::kLink, ERROR_CANT_RESOLVE_FILENAME);
    target_ = ExtendedPath(behind);
    if (target_.empty()) return Fail(ReplaceStatus::kLink, ERROR_CANT_RESOLVE_FILENAME);
  }
  return MakeBeside(tag);
}

bool ReplacingFile::MakeBeside(const char* tag) {
  const DWORD access = options_.writer == WriteThrough::kHandle ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  DWORD last_error = ERROR_FILE_EXISTS;
  std::vector<std::wstring> names;
  for (unsigned k = 0; k < kMaxBeside; ++k) names.push_back(BesideName(target_, tag, k));
  const std::vector<bool> there = NamesBesideThere(names);
  for (unsigned k = 0; k < kMaxBeside; ++k) {
    const std::wstring& name = names[k];
    if (there[k]) RemoveIfStale(name);
    if (open_) continue;  // the rest are only cleared
    // Held open, shared with every other opener but never left without a
    // reader: another run's exclusive open fails on it while it lives.
    Handle h(CreateFileW(name.c_str(), access, kShareAll, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.valid()) {
      file_ = std::move(h);
      temp_ = name;
      open_ = true;
      continue;
    }
    last_error = GetLastError();
    if (last_error != ERROR_FILE_EXISTS && last_error != ERROR_ALREADY_EXISTS && last_error != ERROR_ACCESS_DENIED &&
        last_error != ERROR_SHARING_VIOLATION) {
      break;
    }
  }
  if (!open_) return Fail(ReplaceStatus::kNoTemp, last_error);
  return true;
}

bool ReplacingFile::Write(const void* data, size_t size) {
  if (!open_) return Fail(ReplaceStatus::kClosed, ERROR_INVALID_HANDLE);
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    DWORD want = size > kChunk ? kChunk : static_cast<DWORD>(size);
    DWORD put = 0;
    if (!WriteFile(file_.get(), p, want, &put, nullptr)) {
      write_failed_ = true;
      return Fail(ReplaceStatus::kWrite, GetLastError());
    }
    if (put != want) {
      write_failed_ = true;
      return Fail(ReplaceStatus::kWrite, ERROR_DISK_FULL);
    }
    p += put;
    size -= put;
    written_ += put;
  }
  return true;
}

bool ReplacingFile::CopyFrom(const std::wstring& source) {
  if (!open_) return Fail(ReplaceStatus::kClosed, ERROR_INVALID_HANDLE);
  std::wstring path = source.compare(0, 4, L"\\\\.\\") == 0 ? source : ExtendedPath(source);
  Handle in(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                        FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!in.valid()) {
    write_failed_ = true;
    return Fail(ReplaceStatus::kWrite, GetLastError());
  }
  std::vector<char> buffer(kChunk);
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in.get(), buffer.data(), kChunk, &got, nullptr)) {
      write_failed_ = true;
      return Fail(ReplaceStatus::kWrite, GetLastError());
    }
    if (got == 0) return true;
    if (!Write(buffer.data(), got)) return false;
  }
}

bool ReplacingFile::CopyFrom(const std::string& ansi_source) { return CopyFrom(WideFromAnsi(ansi_source)); }

FILE* ReplacingFile::OpenStdio() {
  if (!open_ || options_.writer != WriteThrough::kHandle) return nullptr;
  HANDLE copy = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), file_.get(), GetCurrentProcess(), &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(copy), _O_WRONLY | _O_BINARY);
  if (fd == -1) {
    CloseHandle(copy);
    return nullptr;
  }
  FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) _close(fd);
  return f;
}

bool ReplacingFile::FinishWrites(bool check_size, uint64_t expected_size) {
  if (write_failed_) return false;  // status_ says why
  // A writer by name had the file to itself: the flush and the attributes
  // need a handle that may write.
  Handle writer;
  HANDLE h = file_.get();
  if (options_.writer == WriteThrough::kByName) {
    writer.reset(CreateFileW(temp_.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!writer.valid()) return Fail(ReplaceStatus::kFlush, GetLastError());
    h = writer.get();
  }
  if (!FlushFileBuffers(h)) return Fail(ReplaceStatus::kFlush, GetLastError());
  if (check_size) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) return Fail(ReplaceStatus::kSize, GetLastError());
    if (static_cast<uint64_t>(size.QuadPart) != expected_size) return Fail(ReplaceStatus::kSize, ERROR_DISK_FULL);
  }
  if (options_.keep_attributes && existed_) {
    const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                       FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    FILE_BASIC_INFO basic{};  // times of zero stay as they are
    basic.FileAttributes = (target_attributes_ & kept) ? (target_attributes_ & kept) : FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) {
      return Fail(ReplaceStatus::kFlush, GetLastError());
    }
  }
  return true;
}

bool ReplacingFile::Commit() { return Commit(UINT64_MAX); }

bool ReplacingFile::Commit(uint64_t expected_size) {
  if (!open_) return Fail(ReplaceStatus::kClosed, ERROR_INVALID_HANDLE);
  if (in_place_) {
    file_.reset();
    open_ = in_place_ = false;
    if (write_failed_) return false;
    status_ = ReplaceStatus::kOk;
    return true;
  }
  if (!FinishWrites(expected_size != UINT64_MAX, expected_size)) {
    ReplaceStatus why = status_;
    DWORD error = error_;
    Abandon();
    return Fail(why, error);
  }
  // The new file is still held (shared for deleting), so that no other run
  // takes it for a killed run's until it has the target's name.
  if (!RenameOver(temp_, target_)) {
    DWORD error = GetLastError();
    Abandon();
    return Fail(ReplaceStatus::kRename, error);
  }
  file_.reset();
  temp_.clear();
  open_ = false;
  status_ = ReplaceStatus::kOk;
  error_ = 0;
  return true;
}

void ReplacingFile::Abandon() {
  if (!open_) return;
  if (!in_place_) DeleteFileW(temp_.c_str());  // goes once the handle is closed
  file_.reset();
  open_ = in_place_ = false;
  temp_.clear();
}

std::string ReplacingFile::temp_path() const {
  std::string ansi;
  if (temp_.empty() || !ExactAnsi(OrdinaryPath(temp_), &ansi) || ansi.size() > kMaxAnsiPath) return std::string();
  return ansi;
}

std::string ReplacingFile::target_for_messages() const { return AnsiFromWide(OrdinaryPath(target_)); }

bool ReplaceFileWith(const std::wstring& target, const char* tag, const void* data, size_t size,
                     const ReplaceOptions& options, ReplaceStatus* status, DWORD* error) {
  ReplacingFile file;
  bool ok = file.Open(target, tag, options) && file.Write(data, size) && file.Commit();
  if (status) *status = file.status();
  if (error) *error = file.error();
  return ok;
}

bool ReplaceFileWith(const std::string& ansi_target, const char* tag, const void* data, size_t size,
                     const ReplaceOptions& options, ReplaceStatus* status, DWORD* error) {
  ReplacingFile file;
  bool ok = file.Open(ansi_target, tag, options) && file.Write(data, size) && file.Commit();
  if (status) *status = file.status();
  if (error) *error = file.error();
  return ok;
}

}  // namespace common
