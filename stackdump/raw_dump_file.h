// The raw dump as a Windows file: opened for a translation, or created
// for a capture under the output naming rules. A dump being saved is
// written beside its name and put in its place only once it is whole, so
// a save that fails half way leaves no partial dump under that name.
#pragma once

#include <windows.h>

#include <string>

#include "common/handle.h"
#include "common/replacing_file.h"
#include "raw_dump_format.h"

namespace stackpeek {

class WinRawFile : public RawFile {
 public:
  WinRawFile() = default;
  ~WinRawFile() override {
    Discard();
    Close();
  }
  WinRawFile(const WinRawFile&) = delete;
  WinRawFile& operator=(const WinRawFile&) = delete;

  bool OpenForReading(const std::string& name);
  // "%s.%u", else "%s.%s.%u" with the time; prints the failure line. The
  // name is taken at once (an empty file); the writes go to a replacing
  // file beside it.
  bool CreateOutput(const std::string& base, unsigned pid);
  bool is_open() const { return in_.valid() || out_.active(); }
  void Close();
  // The output's name.
  const std::string& name() const { return name_; }
  // Puts what was written in place of the output's name; prints why not.
  bool Commit();
  // Drops what was written; the output's name stays an empty file.
  void Discard();

  bool Read(void* buffer, size_t length) override;
  bool Write(const void* buffer, size_t length) override;
  uint64_t Remaining() override;
  unsigned LastError() override { return error_; }

 private:
  common::Handle in_;
  common::ReplacingFile out_;
  unsigned error_ = 0;
  std::string name_;
};

}  // namespace stackpeek
