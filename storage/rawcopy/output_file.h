// An output file that replaces what is there: the data goes into a new file
// beside it, which takes the file's name (and the attributes of the file it
// replaces) only once it is complete. A copy or restore that fails half way
// (a full disk, a write refused, a source that cannot be read) leaves the
// file that had that name as it was.
//
// Where the disk has no room for the new file beside the old one, but has
// room for it in the old one's place, the old file is written in place, as
// an ordinary copy does: it keeps its attributes and its other hard links,
// and a failure leaves the part written.
//
// A name that is a link leads to the file behind it: that file is the one
// replaced, as a write in place would have changed it, and the link stays.
// What is not a file on a disk (NUL, a console, a pipe) is written directly,
// and so is a file that did not exist: Prepare makes it, and Discard removes
// it again.
#pragma once

#include <windows.h>

#include <cstdint>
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
  // expected_size: what will be written (kUnknownLength: not known), to
  // tell whether both files fit.
  bool Prepare(const std::string& final_path, uint64_t expected_size);
  // Makes final_path as a new, empty file to be written directly; false
  // (and nothing made) when the name is taken or cannot be made. Prepare
  // tries this first.
  bool ClaimNew(const std::string& final_path);
  // The handle that made a new file, open for writing at its start, for
  // the caller to own; INVALID_HANDLE_VALUE when there is none (any more).
  HANDLE TakeHandle();
  static constexpr uint64_t kUnknownLength = ~0ULL;
  bool active() const { return !writing_.empty(); }
  // Where the data goes until Commit (the final name for a new file).
  const std::string& writing_path() const { return writing_; }
  // The file that is replaced, its links followed.
  const std::string& target() const { return target_; }
  // True when a file had the final name before.
  bool replaces() const { return existed_; }
  // True when that file itself is being written (no room for a second).
  bool in_place() const { return in_place_file_; }
  // The name given to Prepare.
  const std::string& final_path() const { return final_; }

  // The written file (closed by the caller) takes the final name. False
  // when it cannot; it is then removed and the earlier file stays.
  bool Commit();
  // The written file goes; the earlier file, if any, stays as it was. A
  // file written in place stays as it is.
  void Discard();

 private:
  bool PrepareInPlace();
  void CloseMade();

  std::string final_;
  std::string target_;
  std::string writing_;
  bool existed_ = false;
  bool in_place_ = false;       // not a file on a disk: written directly
  bool in_place_file_ = false;  // the replaced file, written in place
  bool new_file_ = false;       // made by Prepare under the final name
  HANDLE made_ = INVALID_HANDLE_VALUE;  // the handle that made it, not yet taken
  DWORD attributes_ = 0;        // of the replaced file
};

}  // namespace rawcopy
