// An output file that replaces what is there: the data goes into a new file
// beside it, which takes the file's name only once it is complete. A copy or
// restore that fails half way (a full disk, a write refused, a source that
// cannot be read) leaves the file that had that name as it was.
//
// A name that is a link leads to the file behind it: that file is the one
// replaced, as a write in place would have changed it, and the link stays.
// What is not a file on a disk (NUL, a console, a pipe) is written directly.
#pragma once

#include <string>

namespace rawcopy {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // a file still being written goes
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the file to write, beside final_path. False when final_path could
  // not be written: it exists but cannot be opened for writing (a directory,
  // a read-only file, a file in use), its folder is missing, or no file can
  // be made in that folder.
  bool Prepare(const std::string& final_path);
  bool active() const { return !writing_.empty(); }
  // Where the data goes until Commit.
  const std::string& writing_path() const { return writing_; }
  // The file that is replaced, its links followed.
  const std::string& target() const { return target_; }
  // True when a file had the final name before.
  bool replaces() const { return existed_; }

  // The written file (closed by the caller) takes the final name. False
  // when it cannot; it is then removed and the earlier file stays.
  bool Commit();
  // The written file goes; the earlier file, if any, stays as it was.
  void Discard();

 private:
  std::string target_;
  std::string writing_;
  bool existed_ = false;
  bool in_place_ = false;  // not a file on a disk: written directly
};

}  // namespace rawcopy
