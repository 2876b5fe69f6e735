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

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Prepare(const std::string& final_path) {
  Discard();
  target_.clear();
  existed_ = false;
  in_place_ = false;
  if (final_path.empty() || final_path.size() >= MAX_PATH) return false;
  // Opened for writing as the copy itself would open it, but kept as it is.
  HANDLE h = CreateFileA(final_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    existed_ = true;
    // NUL, a console, a pipe: written as they are, nothing is replaced.
    bool is_file = GetFileType(h) == FILE_TYPE_DISK;
    if (is_file) target_ = FinalPathOf(h);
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
  char temp[MAX_PATH];
  if (GetTempFileNameA(folder.c_str(), "rcp", 0, temp) == 0) return false;
  writing_ = temp;
  return true;
}

bool OutputFile::Commit() {
  if (in_place_) writing_.clear();
  if (writing_.empty()) return true;
  if (!MoveFileExA(writing_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    Discard();
    return false;
  }
  writing_.clear();
  return true;
}

void OutputFile::Discard() {
  if (in_place_) writing_.clear();
  if (writing_.empty()) return;
  DeleteFileA(writing_.c_str());
  writing_.clear();
}

}  // namespace rawcopy
