// Path parts as the runtime's _splitpath gives them, kept in strings so that
// no command-line path can overflow a fixed buffer. No Windows headers: the
// piece and path rules build natively too.
#pragma once

#include <string>

namespace rawcopy {

struct PathParts {
  std::string drive;  // "C:" or empty
  std::string dir;    // up to and including the last separator
  std::string name;   // file name without extension
  std::string ext;    // from the last "." of the file name, or empty
};

PathParts SplitPath(const std::string& path);
// drive + dir (+ "\" when dir does not end in a separator) + name + ext.
std::string MakePath(const std::string& drive, const std::string& dir, const std::string& name,
                     const std::string& ext);
std::string MakePath(const PathParts& parts);

// "A:" and nothing else.
bool IsBareDrive(const std::string& text);
bool EqualNoCase(const std::string& a, const std::string& b);
// The text after the last "\", "/" or ":".
std::string LastComponent(const std::string& path);

}  // namespace rawcopy
