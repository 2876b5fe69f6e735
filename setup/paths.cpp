#include "paths.h"

#include <windows.h>
#include <direct.h>
#include <io.h>

#include <cstdlib>
#include <cstring>

#include "launcher_state.h"
#include "messages.h"
#include "common/full_path.h"
#include "common/handle.h"
#include "common/paths.h"

namespace setup {

bool PathExists(const std::string& path) {
  return !path.empty() && _access(path.c_str(), 0) == 0;
}

bool ReadableFile(const std::string& path) {
  if (path.empty()) return false;
  DWORD attrs = GetFileAttributesA(path.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
  common::Handle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  return h && GetFileType(h.get()) == FILE_TYPE_DISK;
}

namespace {

// text in the ANSI code page; false when a character has no form there.
bool ToCodePage(const std::wstring& text, std::string* out) {
  if (text.empty()) return false;
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, nullptr, 0, nullptr, &lost);
  if (n <= 1 || lost) return false;
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), -1, &s[0], n, nullptr, &lost);
  if (lost) return false;
  s.resize(static_cast<size_t>(n - 1));
  *out = s;
  return true;
}

}  // namespace

std::string ModulePath() {
  std::wstring wide(1024, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, &wide[0], static_cast<DWORD>(wide.size()));
    if (n == 0) return std::string();
    if (n < wide.size()) {
      wide.resize(n);
      break;
    }
    if (wide.size() >= 32768) return std::string();
    wide.resize(wide.size() * 2);
  }
  std::string path;
  if (ToCodePage(wide, &path)) return path;
  // A folder whose name the code page cannot spell: its short name can.
  DWORD n = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (n > 0) {
    std::wstring short_path(n, L'\0');
    DWORD got = GetShortPathNameW(wide.c_str(), &short_path[0], n);
    if (got > 0 && got < n) {
      short_path.resize(got);
      if (ToCodePage(short_path, &path)) return path;
    }
  }
  // No form the narrow calls can open: the '?' spelling, which opens nothing.
  char narrow[1025] = {0};
  DWORD got = GetModuleFileNameA(nullptr, narrow, 1024);
  return got > 0 && got < 1024 ? std::string(narrow, got) : std::string();
}

bool GetExeDir(std::string* dest) {
  std::string module = ModulePath();
  char path[1025] = {0};
  DWORD n = static_cast<DWORD>(module.size());
  if (n == 0 || n >= 1024) {
    PrintConsoleText(LocalText("S_ERGOSLST", {"GetCurrentDir()", static_cast<int>(GetLastError())}));
    return false;
  }
  memcpy(path, module.c_str(), n);
  char drive[_MAX_DRIVE], dir[1024];
  _splitpath(path, drive, dir, nullptr, nullptr);
  std::string d = std::string(drive) + dir;
  // A drive root keeps its backslash: "C:" alone names the directory that
  // is current on that drive.
  if (d.size() > 3 && (d.back() == '\\' || d.back() == '/')) d.pop_back();
  *dest = d;
  return true;
}

void AppendPathPart(std::string* path, const std::string& part) {
  if (path->empty() || path->back() != '\\') *path += '\\';
  *path += part;
}

std::string PathPlus(std::string path, const std::string& part) {
  AppendPathPart(&path, part);
  return path;
}

bool MakeAbsolute(const std::string& path, std::string* out) {
  std::string full;
  if (common::MakeAbsolute(path, &full, kMaxText) != common::PathStatus::kOk) return false;
  // No trailing backslash, except on a drive's root.
  *out = common::WithoutClosingSlashes(full);
  return true;
}

namespace {

bool DriveForm(const std::string& path) {
  return path.size() >= 3 && IsCharAlphaA(path[0]) && path[1] == ':' && path[2] == '\\';
}

}  // namespace

bool HasAbsoluteForm(const std::string& path) { return DriveForm(path) || (!path.empty() && path[0] == '\\'); }

bool IsValidAbsolutePath(const std::string& path) {
  if (path.size() <= 1 || !HasAbsoluteForm(path)) return false;
  // From the first backslash on (the drive's colon is not tested).
  return path.find_first_of("/*?<>:|;", DriveForm(path) ? 2 : 0) == std::string::npos;
}

bool IsFullPath(const std::string& path) { return common::IsFullPath(path); }

bool IsRootPath(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && (p.back() == '\\' || p.back() == '/')) p.pop_back();
  if (p.compare(0, 4, "\\\\?\\") == 0 || p.compare(0, 4, "\\\\.\\") == 0) {
    p.erase(0, 4);
    if (_strnicmp(p.c_str(), "UNC\\", 4) == 0) p = "\\\\" + p.substr(4);
  }
  if (p.empty() || p == "\\" || p == "/") return true;
  if (p.size() == 2 && IsCharAlphaA(p[0]) && p[1] == ':') return true;
  if (p.compare(0, 2, "\\\\") != 0) return false;
  // \\server or \\server\share, nothing below them.
  size_t pieces = 0;
  for (size_t i = 2; i < p.size();) {
    size_t j = p.find_first_of("\\/", i);
    if (j == std::string::npos) j = p.size();
    if (j > i) ++pieces;
    i = j + 1;
  }
  return pieces <= 2;
}

bool EnsureDirectory(const std::string& path) {
  if (path.empty()) return false;
  if (!PathExists(path)) {
    size_t slash = path.rfind('\\');
    if (slash != std::string::npos && slash > 0) {
      std::string parent = path.substr(0, slash);
      if (parent != path && !EnsureDirectory(parent)) return false;
    }
    _mkdir(path.c_str());
  }
  // A file of that name is no directory, however it may be used.
  DWORD attrs = GetFileAttributesA(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) && _access(path.c_str(), 6) == 0;
}

std::string GetScratchBase(const std::string& scratch_path) {
  std::string base;
  if (!scratch_path.empty() && IsValidAbsolutePath(scratch_path)) {
    base = scratch_path;
  } else {
    const char* v = getenv("TEMP");
    if (!v || !*v) v = getenv("TMP");
    base = (v && IsValidAbsolutePath(v) && strlen(v) <= 1000) ? std::string(v) : std::string("C:\\TEMP");
  }
  // One trailing backslash goes, except a drive root's: "C:" alone would
  // name the directory that is current on that drive.
  if (!base.empty() && base.back() == '\\' && !(base.size() == 3 && DriveForm(base))) base.pop_back();
  return base;
}

}  // namespace setup
