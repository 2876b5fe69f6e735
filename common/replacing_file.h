// A file that replaces what has its name only once it is whole: the data
// goes into a new file beside the target, which is flushed, checked and
// then renamed over the target in one step. A write that fails half way, a
// full disk or a killed run leaves the file that had the name as it was.
//
// The file beside the target is "<target>.<tag>.tmp" (the tag is the
// caller's, e.g. its program's name), or "<target>.<tag>.<n>.tmp" while
// another run is writing the first one. It is made new (CREATE_NEW) and
// held open until it is renamed or removed, so that a second run can tell
// a live run's file (in use: left alone) from one a killed run left behind
// (removed when the next run opens the target).
//
// Names are taken as ANSI strings (the programs' code page) or wide
// strings, and used through the wide calls in the \\?\ form: the file
// beside the target is made wherever the target's own path fits.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "common/handle.h"

namespace common {

enum class LinkPolicy {
  kFollow,  // a target that is a link: the file it leads to is replaced, where it lies, and the link stays
  kRefuse,  // a target that is a link is not written (kLink)
};

enum class WriteThrough {
  kHandle,  // the caller writes through Write() or handle() (or OpenStdio)
  // The caller opens temp_path() itself (its own library, stdio by name) and
  // closes it before Commit; the file is held for reading only, so that
  // such an open succeeds whenever it lets others read.
  kByName,
};

struct ReplaceOptions {
  LinkPolicy links = LinkPolicy::kFollow;
  WriteThrough writer = WriteThrough::kHandle;
  // The new file takes the attributes the target had (hidden, system,
  // archive, not indexed); otherwise it has the ordinary ones.
  bool keep_attributes = false;
  // A target that is not a file on a disk (NUL, a console, a pipe, a
  // device) is written directly and nothing is replaced; otherwise such a
  // target is refused (kNotAFile).
  bool devices_in_place = false;
};

enum class ReplaceStatus {
  kOk,
  kBadName,   // empty, or cannot be made absolute; a tag of other than letters, digits, '-' and '_'
  kNotAFile,  // the target is a folder, read-only, in use, or not a file on a disk
  kNoFolder,  // the target's folder does not exist
  kLink,      // the target is a link, refused by the policy or leading nowhere that can be named
  kNoTemp,    // no file could be made beside the target
  kWrite,     // a write failed or was short (error() says why: 112 for a full disk)
  kFlush,     // the data could not be flushed to the disk
  kSize,      // the file beside the target does not hold what was written (a lost last flush)
  kRename,    // the new file could not take the target's name
  kClosed,    // nothing is open (never opened, committed or abandoned)
};

class ReplacingFile {
 public:
  ReplacingFile() = default;
  ~ReplacingFile() { Abandon(); }  // a file still being written goes
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // Finds the target (links as the policy says), removes the files a
  // killed run of the same tag left beside it, and makes the new file.
  // False with status() and error() when the target cannot be replaced.
  bool Open(const std::wstring& target, const char* tag, const ReplaceOptions& options = {});
  bool Open(const std::string& ansi_target, const char* tag, const ReplaceOptions& options = {});

  // Writes all of data at the end of what is written; false (status kWrite)
  // when the write fails or is short. After a failure Commit fails.
  bool Write(const void* data, size_t size);
  bool Write(const std::string& bytes) { return Write(bytes.data(), bytes.size()); }
  // Copies what the file or device at source holds, to its end.
  bool CopyFrom(const std::wstring& source);
  bool CopyFrom(const std::string& ansi_source);
  // The new file's handle, open for writing (kHandle).
  HANDLE handle() const { return file_.get(); }
  // A stdio stream on the new file ("wb", on a handle of its own) for a
  // writer that takes FILE*; the caller closes it before Commit, having
  // checked fflush and ferror (the runtime's fclose does not report a
  // failed last flush: Commit's size check does). Null on failure.
  FILE* OpenStdio();

  // Puts the new file in the target's place: flushes it, checks that it
  // holds expected_size bytes when one is given (for a writer that went
  // through stdio or its own library), keeps the target's attributes when
  // asked, renames it over the target (MOVEFILE_REPLACE_EXISTING |
  // MOVEFILE_WRITE_THROUGH). On false the new file is removed and the
  // target is as it was.
  bool Commit();
  bool Commit(uint64_t expected_size);
  // Removes the new file; the target stays as it was. Nothing when nothing
  // is open.
  void Abandon();

  bool active() const { return open_; }
  // Written directly (a device), nothing replaced.
  bool in_place() const { return in_place_; }
  // A file had the target's name when Open looked.
  bool replaces() const { return existed_; }
  // The file that is replaced (its links followed), and the new file beside
  // it, in the \\?\ form for the wide calls.
  const std::wstring& target_path() const { return target_; }
  const std::wstring& temp_path_wide() const { return temp_; }
  // The new file's name for a writer that opens it by an ANSI name
  // (kByName): the ordinary form; empty when it is longer than the ANSI
  // calls take or cannot be written in the code page.
  std::string temp_path() const;
  // The target in the ordinary form, for messages (ANSI, '?' for what the
  // code page cannot hold).
  std::string target_for_messages() const;

  ReplaceStatus status() const { return status_; }
  DWORD error() const { return error_; }

 private:
  bool Fail(ReplaceStatus status, DWORD error);
  bool MakeBeside(const char* tag);
  bool FinishWrites(bool check_size, uint64_t expected_size);

  Handle file_;
  std::wstring target_;
  std::wstring temp_;
  ReplaceOptions options_;
  DWORD target_attributes_ = 0;
  uint64_t written_ = 0;
  bool open_ = false;
  bool in_place_ = false;
  bool existed_ = false;
  bool write_failed_ = false;
  ReplaceStatus status_ = ReplaceStatus::kClosed;
  DWORD error_ = 0;
};

// Writes bytes as the whole new content of target, through a ReplacingFile.
bool ReplaceFileWith(const std::wstring& target, const char* tag, const void* data, size_t size,
                     const ReplaceOptions& options = {}, ReplaceStatus* status = nullptr, DWORD* error = nullptr);
bool ReplaceFileWith(const std::string& ansi_target, const char* tag, const void* data, size_t size,
                     const ReplaceOptions& options = {}, ReplaceStatus* status = nullptr, DWORD* error = nullptr);

}  // namespace common
