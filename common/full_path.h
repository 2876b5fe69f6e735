// Making a path absolute, through the system (GetFullPathName), and the
// extended form (\\?\) that the wide calls take past MAX_PATH. The rule
// for what is a full path, from the text alone, is in paths.h.
#pragma once

#include <cstddef>
#include <string>

namespace common {

enum class PathStatus {
  kOk,
  kEmpty,    // no path given (it would name the current folder)
  kTooLong,  // the absolute form is longer than the caller can take
  kNotAnsi,  // the absolute form has characters the ANSI code page cannot hold (a current folder outside it)
  kFailed,   // the system could not make it absolute
};

// The longest path the ANSI calls take (MAX_PATH less the closing NUL).
constexpr size_t kMaxAnsiPath = 259;
// The longest path the wide calls take in the \\?\ form.
constexpr size_t kMaxWidePath = 32767;

// The absolute form of path, resolved now against the current directory (a
// drive-relative "X:rel" against that drive's, "\rooted" against the
// current drive); "." and ".." parts resolved, '/' made '\'. A path that is
// absolute already is still normalised. Closing backslashes are kept (see
// WithoutClosingSlashes). Longer than max_length: kTooLong, nothing cut.
PathStatus MakeAbsolute(const std::string& path, std::string* out, size_t max_length = kMaxAnsiPath);
PathStatus MakeAbsolute(const std::wstring& path, std::wstring* out, size_t max_length = kMaxWidePath);

// The \\?\ form of path made absolute: "X:\..." gives "\\?\X:\...",
// "\\server\share\..." gives "\\?\UNC\server\share\...", a \\?\ or \\.\ path
// stays as it is. Empty when the path cannot be made absolute.
std::wstring ExtendedPath(const std::wstring& path);
std::wstring ExtendedPath(const std::string& ansi_path);
// The ordinary form of a path the system gave in the extended form:
// "\\?\UNC\server\share" gives "\\server\share", "\\?\X:\..." gives "X:\...";
// any other path stays as it is.
std::wstring OrdinaryPath(const std::wstring& path);

}  // namespace common
