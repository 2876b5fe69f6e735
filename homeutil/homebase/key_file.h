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
  // The first line ran past kMaxLine bytes: no key can have so long a
  // name, and no more of it was kept.
  bool too_long() const { return too_long_; }

  // The longest name a registry key can be opened by.
  static constexpr size_t kMaxLine = 32767;

 private:
  std::string text_;
  bool complete_ = false;
  bool too_long_ = false;
};

}  // namespace homebase
