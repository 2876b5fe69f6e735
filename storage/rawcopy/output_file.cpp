#include "output_file.h"

#include <windows.h>

#include "file_identity.h"

namespace rawcopy {

namespace {

// The name the system reports for an open file, in the ordinary form;
// empty when it cannot be read or does not fit a path.
std::string FinalPathOf(HANDLE handle) {
  std::string path = FinalPath(handle);
  if (path.compare(0, 8, "\\\\?\\UNC\\") == 0) {
    path = "\\\\" + path.substr(8);
  } else if (path.compare(0, 4, "\\\\?\\") == 0) {
    path = path.substr(4);
  }
  if (path.size() >= MAX_PATH) return std::string();
  return path;
}

std::string FullPathOf(const std::string& path) {
  char buf[MAX_PATH];
  DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
  if (n == 0 || n >= sizeof buf) return std::string();
  return std::string(buf, n);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return std::string();
  // "C:\" keeps its backslash: "C:" alone is that drive's current folder.
  if (slash == 2 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

// Attributes a new file takes from the one it replaces.
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
// Room kept free besides the data: the rounding of a file to whole
// clusters and what the file system needs for a new file.
constexpr uint64_t kSlack = 64 * 1024;

uint64_t FreeBytes(const std::string& folder) {
  std::string dir = folder;
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  ULARGE_INTEGER available;
  if (!GetDiskFreeSpaceExA(dir.c_str(), &available, nullptr, nullptr)) return ~0ULL;
  return available.QuadPart;
}

bool Fits(uint64_t room, uint64_t size) { return room >= kSlack && room - kSlack >= size; }

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::PrepareInPlace() {
  HANDLE h = CreateFileA(target_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool cut = SetEndOfFile(h) != 0;
  CloseHandle(h);
  if (!cut) return false;
  writing_ = target_;
  in_place_file_ = true;
  return true;
}

bool OutputFile::ClaimNew(const std::string& final_path) {
  Discard();
  final_ = final_path;
  existed_ = false;
  in_place_ = false;
  in_place_file_ = false;
  new_file_ = false;
  attributes_ = 0;
  if (final_path.empty() || final_path.size() >= MAX_PATH) return false;
  // Made here, it is this run's own file: there is nothing to keep.
  HANDLE made = CreateFileA(final_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_NEW, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (made == INVALID_HANDLE_VALUE) return false;
  made_ = made;
  target_ = FullPathOf(final_path);
  writing_ = final_path;
  new_file_ = true;
  return true;
}

bool OutputFile::Prepare(const std::string& final_path, uint64_t expected_size) {
  if (ClaimNew(final_path)) return true;
  Discard();
  final_ = final_path;
  target_.clear();
  existed_ = false;
  in_place_ = false;
  in_place_file_ = false;
  new_file_ = false;
  attributes_ = 0;
  uint64_t old_size = 0;
  if (final_path.empty() || final_path.size() >= MAX_PATH) return false;
  // Opened for writing as the copy itself would open it, but kept as it is.
  HANDLE h = CreateFileA(final_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    existed_ = true;
    // NUL, a console, a pipe: written as they are, nothing is replaced.
    bool is_file = GetFileType(h) == FILE_TYPE_DISK;
    if (is_file) {
      target_ = FinalPathOf(h);
      LARGE_INTEGER size;
      if (GetFileSizeEx(h, &size)) old_size = static_cast<uint64_t>(size.QuadPart);
      BY_HANDLE_FILE_INFORMATION info;
      if (GetFileInformationByHandle(h, &info)) attributes_ = info.dwFileAttributes & kKeptAttributes;
    }
    CloseHandle(h);
    if (!is_file) {
      target_ = final_path;
      writing_ = final_path;
      in_place_ = true;
      return true;
    }
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    return false;
  }
  if (target_.empty()) target_ = FullPathOf(final_path);
  std::string folder = FolderOf(target_);
  if (folder.empty()) return false;
  if (existed_ && expected_size != kUnknownLength) {
    // No room for both, but room in the old file's place: written there.
    uint64_t room = FreeBytes(folder);
    if (!Fits(room, expected_size) && Fits(room + old_size, expected_size)) return PrepareInPlace();
  }
  char temp[MAX_PATH];
  if (GetTempFileNameA(folder.c_str(), "rcp", 0, temp) == 0) return false;
  writing_ = temp;
  return true;
}

HANDLE OutputFile::TakeHandle() {
  HANDLE h = made_;
  made_ = INVALID_HANDLE_VALUE;
  return h;
}

void OutputFile::CloseMade() {
  if (made_ != INVALID_HANDLE_VALUE) CloseHandle(made_);
  made_ = INVALID_HANDLE_VALUE;
}

bool OutputFile::Commit() {
  CloseMade();
  if (in_place_ || in_place_file_ || new_file_) writing_.clear();
  if (writing_.empty()) return true;
  if (attributes_ != 0) SetFileAttributesA(writing_.c_str(), attributes_);
  if (!MoveFileExA(writing_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    Discard();
    return false;
  }
  writing_.clear();
  return true;
}

void OutputFile::Discard() {
  CloseMade();
  if (in_place_ || in_place_file_) writing_.clear();
  if (writing_.empty()) return;
  DeleteFileA(writing_.c_str());
  writing_.clear();
}

}  // namespace rawcopy
