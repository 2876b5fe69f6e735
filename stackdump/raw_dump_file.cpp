#include "raw_dump_file.h"

#include <cstdio>
#include <ctime>

namespace stackpeek {

namespace {

constexpr size_t kMaxOutputName = 1023;
const char kPartSuffix[] = ".part";

HANDLE CreateNew(const std::string& name, size_t max_name = kMaxOutputName) {
  if (name.size() > max_name) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                     nullptr);
}

}  // namespace

void WinRawFile::Close() {
  if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  h_ = INVALID_HANDLE_VALUE;
}

bool WinRawFile::OpenForReading(const std::string& name) {
  Close();
  h_ = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                   nullptr);
  if (h_ == INVALID_HANDLE_VALUE) {
    printf("failed to open raw input file %s, err %d\n", name.c_str(), int(GetLastError()));
    return false;
  }
  return true;
}

bool WinRawFile::CreateOutput(const std::string& base, unsigned pid) {
  char pid_text[16];
  snprintf(pid_text, sizeof pid_text, "%u", pid);
  std::string name = base + "." + pid_text;
  HANDLE taken = CreateNew(name);
  if (taken == INVALID_HANDLE_VALUE) {
    time_t now = time(nullptr);
    struct tm local;
    localtime_s(&local, &now);
    char clock[16];
    strftime(clock, sizeof clock, "%H-%M-%S", &local);
    name = base + "." + clock + "." + pid_text;
    taken = CreateNew(name);
    if (taken == INVALID_HANDLE_VALUE) {
      printf("failed to open raw output file %s, err %d\n", name.c_str(), int(GetLastError()));
      return false;
    }
  }
  CloseHandle(taken);
  // The file the dump is written to until it is whole; it must be new too,
  // so that nothing of another run or of the user's is overwritten.
  std::string part = name + kPartSuffix;
  h_ = CreateNew(part, kMaxOutputName + sizeof kPartSuffix - 1);
  if (h_ == INVALID_HANDLE_VALUE) {
    printf("failed to open raw output file %s, err %d\n", part.c_str(), int(GetLastError()));
    DeleteFileA(name.c_str());
    return false;
  }
  name_ = name;
  part_ = part;
  return true;
}

bool WinRawFile::Commit() {
  if (part_.empty()) return false;
  Close();
  if (!MoveFileExA(part_.c_str(), name_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    printf("failed to save raw output file %s, err %d\n", name_.c_str(), int(GetLastError()));
    Discard();
    return false;
  }
  part_.clear();
  return true;
}

void WinRawFile::Discard() {
  if (part_.empty()) return;
  Close();
  DeleteFileA(part_.c_str());
  part_.clear();
}

bool WinRawFile::Read(void* buffer, size_t length) {
  DWORD got = 0;
  if (!ReadFile(h_, buffer, DWORD(length), &got, nullptr)) {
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
  DWORD put = 0;
  if (!WriteFile(h_, buffer, DWORD(length), &put, nullptr)) {
    error_ = GetLastError();
    return false;
  }
  if (put != length) {
    error_ = ERROR_DISK_FULL;
    return false;
  }
  return true;
}

uint64_t WinRawFile::Remaining() {
  LARGE_INTEGER size, pos, zero;
  zero.QuadPart = 0;
  if (!GetFileSizeEx(h_, &size) || !SetFilePointerEx(h_, zero, &pos, FILE_CURRENT)) return 0;
  return size.QuadPart > pos.QuadPart ? uint64_t(size.QuadPart - pos.QuadPart) : 0;
}

}  // namespace stackpeek
