#include "common/full_path.h"

#include <windows.h>

#include "common/ansi_names.h"

namespace common {

namespace {

bool StartsWith(const std::wstring& s, const wchar_t* prefix) { return s.compare(0, wcslen(prefix), prefix) == 0; }

}  // namespace

PathStatus MakeAbsolute(const std::wstring& path, std::wstring* out, size_t max_length) {
  if (path.empty()) return PathStatus::kEmpty;
  std::wstring full(MAX_PATH, L'\0');
  // n below the buffer size is the length written, without the NUL. Otherwise the buffer was too
  // small and n is the size needed. A fresh try can still fall short if the current folder changed
  // in between.
  for (int tries = 0; tries < 3; ++tries) {
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
    if (n == 0) return PathStatus::kFailed;
    if (n < full.size()) {
      full.resize(n);
      if (full.size() > max_length) return PathStatus::kTooLong;
      *out = full;
      return PathStatus::kOk;
    }
    // Too small: n is the size needed, with the closing NUL.
    if (n > kMaxWidePath + 1) return PathStatus::kTooLong;
    full.assign(n, L'\0');
  }
  return PathStatus::kFailed;  // the current folder changed under the call
}

PathStatus MakeAbsolute(const std::string& path, std::string* out, size_t max_length) {
  if (path.empty()) return PathStatus::kEmpty;
  std::wstring full;
  // The ANSI limit is checked only after conversion back.
  PathStatus status = MakeAbsolute(WideFromAnsi(path), &full, kMaxWidePath);
  if (status != PathStatus::kOk) return status;
  std::string ansi;
  if (!ExactAnsi(full, &ansi)) return PathStatus::kNotAnsi;
  if (ansi.size() > max_length) return PathStatus::kTooLong;
  *out = ansi;
  return PathStatus::kOk;
}

std::wstring ExtendedPath(const std::wstring& path) {
  if (StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
  std::wstring full;
  if (MakeAbsolute(path, &full) != PathStatus::kOk) return std::wstring();
  // GetFullPathName gives \\?\ and \\.\ paths as they are, a share as
  // \\server\share, anything else as X:\...
  if (StartsWith(full, L"\\\\?\\") || StartsWith(full, L"\\\\.\\")) return full;
  // "\\srv\sh\x" drops its two slashes and becomes "\\?\UNC\srv\sh\x".
  if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::wstring ExtendedPath(const std::string& ansi_path) { return ExtendedPath(WideFromAnsi(ansi_path)); }

std::wstring OrdinaryPath(const std::wstring& path) {
  // This check comes before the plain "\\?\" one, which would otherwise turn "\\?\UNC\srv\sh" into
  // "UNC\srv\sh".
  if (StartsWith(path, L"\\\\?\\UNC\\")) return L"\\\\" + path.substr(8);
  if (StartsWith(path, L"\\\\?\\")) return path.substr(4);
  return path;
}

}  // namespace common
