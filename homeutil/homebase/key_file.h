// The product home's key file bin\drovix.key: its first line names the
// home's registry key. No windows.h.
#pragma once

#include <cstddef>
#include <string>

namespace homebase {

// Collects the key from the pieces of the file as they are read.
class KeyLine {
 public:
  // Feeds one piece; returns true once the first line is complete and
  // nothing more needs to be read.
  bool Feed(const char* data, size_t len);
  // The first line, without its line end (one trailing CR is dropped).
  std::string Key() const;

 private:
  std::string text_;
  bool complete_ = false;
};

}  // namespace homebase
