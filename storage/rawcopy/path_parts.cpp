/*
 * Splits a path into drive, directory, name and extension, and joins such parts back into a path.
 * SplitPath takes the first two characters as the drive whenever the second is ':'. It takes the
 * directory up to and including the last '\' or '/', and splits the rest at its last dot. MakePath
 * adds ':', '\' and '.' only where the given part lacks them.
 */
#include "path_parts.h"

#include <cctype>

namespace rawcopy {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

PathParts SplitPath(const std::string& path) {
  PathParts parts;
  size_t start = 0;
  // No check is made that the first character is a letter: "C:a\b.txt" gives drive "C:", dir "a\",
  // name "b" and ext ".txt".
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = path.substr(0, 2);
    start = 2;
  }
  size_t last_sep = std::string::npos;
  for (size_t i = start; i < path.size(); ++i) {
    if (IsSeparator(path[i])) last_sep = i;
  }
  size_t file_start = start;
  if (last_sep != std::string::npos) {
    parts.dir = path.substr(start, last_sep + 1 - start);
    file_start = last_sep + 1;
  }
  std::string file = path.substr(file_start);
  // The dot is looked for in the file part only, so "a.b\c" has no extension and ".cfg" gives an
  // empty name with ext ".cfg".
  size_t dot = file.find_last_of('.');
  if (dot == std::string::npos) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    parts.ext = file.substr(dot);
  }
  return parts;
}

std::string MakePath(const std::string& drive, const std::string& dir, const std::string& name,
                     const std::string& ext) {
  std::string out = drive;
  if (!drive.empty() && drive.back() != ':') out += ':';
  out += dir;
  if (!dir.empty() && !IsSeparator(dir.back())) out += '\\';
  out += name;
  if (!ext.empty() && ext[0] != '.') out += '.';
  out += ext;
  return out;
}

std::string MakePath(const PathParts& parts) { return MakePath(parts.drive, parts.dir, parts.name, parts.ext); }

bool IsBareDrive(const std::string& text) {
  return text.size() == 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string LastComponent(const std::string& path) {
  size_t cut = path.find_last_of("\\/:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

}  // namespace rawcopy
