// What a path says by itself, read from its text alone. No Windows
// headers: this builds natively for fuzzing. The calls that ask the system
// (making a path absolute) are in full_path.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

namespace path_text {

template <class Char>
bool IsSlash(Char c) {
  return c == Char('\\') || c == Char('/');
}

template <class Char>
bool IsLetter(Char c) {
  return (c >= Char('A') && c <= Char('Z')) || (c >= Char('a') && c <= Char('z'));
}

template <class Char>
bool IsFull(std::basic_string_view<Char> p) {
  // X:\ or X:/ (not X:rel, which is relative to that drive's current folder)
  if (p.size() >= 3 && IsLetter(p[0]) && p[1] == Char(':') && IsSlash(p[2])) return true;
  // \\server\share, \\?\..., \\.\... (not \rooted, which is relative to the
  // current drive)
  if (p.size() >= 3 && IsSlash(p[0]) && IsSlash(p[1]) && !IsSlash(p[2])) return true;
  return false;
}

template <class Char>
std::basic_string<Char> WithoutClosingSlashes(std::basic_string<Char> p) {
  // A drive's root keeps its slash: "X:" alone names that drive's current
  // folder. "\" and "/" stay themselves.
  while (p.size() > 1 && IsSlash(p.back()) && !(p.size() == 3 && p[1] == Char(':'))) p.pop_back();
  return p;
}

template <class Char>
size_t LastSlash(std::basic_string_view<Char> p) {
  for (size_t i = p.size(); i-- > 0;) {
    if (IsSlash(p[i])) return i;
  }
  return std::basic_string_view<Char>::npos;
}

}  // namespace path_text

// True when the path says where it is without a current directory or
// drive: a drive letter with its root (X:\ or X:/), a share (\\server\share),
// or a \\?\ or \\.\ path. "X:rel", "\rooted" and relative paths are not.
inline bool IsFullPath(std::string_view path) { return path_text::IsFull(path); }
inline bool IsFullPath(std::wstring_view path) { return path_text::IsFull(path); }

// The path without closing slashes, except a drive's root ("X:\").
inline std::string WithoutClosingSlashes(std::string path) { return path_text::WithoutClosingSlashes(std::move(path)); }
inline std::wstring WithoutClosingSlashes(std::wstring path) {
  return path_text::WithoutClosingSlashes(std::move(path));
}

// The folder part of a path and its last part: "a\b\c" gives "a\b" and "c";
// a drive's root keeps its slash ("X:\c" gives "X:\"); a path without a
// slash has an empty folder.
inline std::string FolderOf(std::string_view path) {
  size_t slash = path_text::LastSlash(path);
  if (slash == std::string_view::npos) return std::string();
  if (slash == 2 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, slash));
}
inline std::wstring FolderOf(std::wstring_view path) {
  size_t slash = path_text::LastSlash(path);
  if (slash == std::wstring_view::npos) return std::wstring();
  if (slash == 2 && path[1] == L':') return std::wstring(path.substr(0, 3));
  return std::wstring(path.substr(0, slash));
}
inline std::string LastPartOf(std::string_view path) {
  size_t slash = path_text::LastSlash(path);
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
inline std::wstring LastPartOf(std::wstring_view path) {
  size_t slash = path_text::LastSlash(path);
  return std::wstring(slash == std::wstring_view::npos ? path : path.substr(slash + 1));
}

}  // namespace common
