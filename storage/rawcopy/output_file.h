// An output file that replaces what is there: the data goes into a new file
// beside it (the common replacing file: named after it, removed when the
// copy fails, a killed run's one removed by the next run), which takes the
// file's name and the attributes of the file it replaces only once it is
// complete. A copy or restore that fails half way (a full disk, a write
// refused, a source that cannot be read) leaves the file that had that name
// as it was.
//
// Where the disk has no room for the new file beside the old one, but has
// room for it in the old one's place, the old file is written in place, as
// an ordinary copy does: it keeps its attributes and its other hard links,
// and a failure leaves the part written.
//
// A name that is a link leads to the file behind it: that file is the one
// replaced, as a write in place would have changed it, and the link stays.
// What is not a file on a disk (NUL, a console, a pipe) is written directly,
// and so is a file that did not exist: it is made new, and Discard removes
// it again.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "common/handle.h"
#include "common/replacing_file.h"

namespace rawcopy {

class OutputFile {
 public:
  static constexpr uint64_t kUnknownLength = ~0ULL;

  OutputFile() = default;
  ~OutputFile();  // a file still being written goes
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the file to write for final_path. False when final_path could
  // not be written: it exists but cannot be opened for writing (a directory,
  // a read-only file, a file in use), its folder is missing, or no file can
  // be made in that folder. expected_size: what will be written
  // (kUnknownLength: not known), to tell whether both files fit.
  bool Prepare(const std::string& final_path, uint64_t expected_size);
  // Makes final_path as a new, empty file to be written directly; false
  // (and nothing made) when the name is taken or cannot be made. Prepare
  // tries this first.
  bool ClaimNew(const std::string& final_path);

  // A handle of the caller's own on the file being written, at the end of
  // what has been written to it; INVALID_HANDLE_VALUE for what is written
  // directly by name (writing_path(): NUL, a console, a pipe).
  HANDLE OpenWriter() const;
  const std::string& writing_path() const { return final_; }

  bool active() const { return mode_ != Mode::kNone; }
  // True when a file had the final name before.
  bool replaces() const { return existed_; }
  // True when that file itself is being written (no room for a second).
  bool in_place() const { return mode_ == Mode::kInPlace; }
  // The name given to Prepare.
  const std::string& final_path() const { return final_; }
  // True when the handle is open on the file this one writes or replaces.
  bool IsTarget(HANDLE handle) const;

  // The written file (every handle of the caller's closed) takes the final
  // name. False when it cannot; it is then removed and the earlier file
  // stays.
  bool Commit();
  // The written file goes; the earlier file, if any, stays as it was. A
  // file written in place stays as it is.
  void Discard();

 private:
  enum class Mode {
    kNone,
    kNew,      // made by ClaimNew under the final name
    kInPlace,  // the replaced file itself, for lack of room
    kBeside,   // the common replacing file
    kDirect,   // not a file on a disk: written by name
  };

  std::string final_;
  Mode mode_ = Mode::kNone;
  bool existed_ = false;
  common::Handle file_;  // kNew, kInPlace
  common::ReplacingFile beside_;
};

}  // namespace rawcopy
