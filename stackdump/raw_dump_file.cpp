#include "raw_dump_file.h"

#include <cstdio>
#include <ctime>

#include "common/full_path.h"

namespace stackpeek {

namespace {

// The longest name of a dump, saved or read: a longer one is refused, not
// cut to the name of another file.
constexpr size_t kMaxDumpName = 1023;

// A dump's name for the wide calls in the extended form, so that a folder
// past MAX_PATH holds dumps too; empty when it cannot be made absolute.
std::wstring WideName(const std::string& name) { return common::ExtendedPath(name); }

// The dump's file, through the wide call where its name can be made
// absolute; a name longer than a dump's may be is refused.
HANDLE OpenDump(const std::string& name, DWORD access, DWORD share, DWORD disposition) {
  if (name.size() > kMaxDumpName) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  std::wstring wide = WideName(name);
  if (wide.empty()) return CreateFileA(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
  return CreateFileW(wide.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE CreateNew(const std::string& name) { return OpenDump(name, GENERIC_WRITE, FILE_SHARE_WRITE, CREATE_NEW); }

}  // namespace

void WinRawFile::Close() { in_.reset(); }

bool WinRawFile::OpenForReading(const std::string& name) {
  Close();
  in_.reset(OpenDump(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING));
  if (!in_.valid()) {
    printf("failed to open raw input file %s, err %d\n", name.c_str(), int(GetLastError()));
    return false;
  }
  return true;
}

bool WinRawFile::CreateOutput(const std::string& base, unsigned pid) {
  char pid_text[16];
  snprintf(pid_text, sizeof pid_text, "%u", pid);
  std::string name = base + "." + pid_text;
  common::Handle taken(CreateNew(name));
  if (!taken.valid()) {
    // The name is a dump of another run's. What a killed run left beside
    // it goes, and the dump itself stays as it is.
    common::ReplacingFile sweep;
    if (sweep.Open(name, "stackpeek", common::ReplaceOptions())) sweep.Abandon();
    time_t now = time(nullptr);
    struct tm local;
    localtime_s(&local, &now);
    char clock[16];
    strftime(clock, sizeof clock, "%H-%M-%S", &local);
    name = base + "." + clock + "." + pid_text;
    taken.reset(CreateNew(name));
    if (!taken.valid()) {
      printf("failed to open raw output file %s, err %d\n", name.c_str(), int(GetLastError()));
      return false;
    }
  }
  taken.reset();
  // The dump is written beside the name until it is whole, so that a save
  // that fails half way leaves the name as the run took it.
  if (!out_.Open(name, "stackpeek", common::ReplaceOptions())) {
    printf("failed to open raw output file %s, err %d\n", name.c_str(), int(out_.error()));
    std::wstring wide = WideName(name);
    if (wide.empty()) {
      DeleteFileA(name.c_str());
    } else {
      DeleteFileW(wide.c_str());
    }
    return false;
  }
  name_ = name;
  return true;
}

bool WinRawFile::Commit() {
  if (!out_.active()) return false;
  if (!out_.Commit()) {
    printf("failed to save raw output file %s, err %d\n", name_.c_str(), int(out_.error()));
    return false;
  }
  return true;
}

void WinRawFile::Discard() { out_.Abandon(); }

bool WinRawFile::Read(void* buffer, size_t length) {
  DWORD got = 0;
  if (!ReadFile(in_.get(), buffer, DWORD(length), &got, nullptr)) {
    error_ = GetLastError();
    return false;
  }
  if (got != length) {
    error_ = ERROR_HANDLE_EOF;
    return false;
  }
  return true;
}

bool WinRawFile::Write(const void* buffer, size_t length) {
  if (!out_.Write(buffer, length)) {
    error_ = out_.error() ? unsigned(out_.error()) : unsigned(ERROR_DISK_FULL);
    return false;
  }
  return true;
}

uint64_t WinRawFile::Remaining() {
  LARGE_INTEGER size, pos, zero;
  zero.QuadPart = 0;
  if (!GetFileSizeEx(in_.get(), &size) || !SetFilePointerEx(in_.get(), zero, &pos, FILE_CURRENT)) return 0;
  return size.QuadPart > pos.QuadPart ? uint64_t(size.QuadPart - pos.QuadPart) : 0;
}

}  // namespace stackpeek
