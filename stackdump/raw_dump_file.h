// The raw dump as a Windows file: opened for a translation, or created
// for a capture under the output naming rules.
#pragma once

#include <windows.h>

#include <string>

#include "raw_dump_format.h"

namespace stackpeek {

class WinRawFile : public RawFile {
 public:
  WinRawFile() = default;
  ~WinRawFile() override { Close(); }
  WinRawFile(const WinRawFile&) = delete;
  WinRawFile& operator=(const WinRawFile&) = delete;

  bool OpenForReading(const std::string& name);
  // "%s.%u", else "%s.%s.%u" with the time; prints the failure line.
  bool CreateOutput(const std::string& base, unsigned pid);
  bool is_open() const { return h_ != INVALID_HANDLE_VALUE; }
  void Close();

  bool Read(void* buffer, size_t length) override;
  bool Write(const void* buffer, size_t length) override;
  uint64_t Remaining() override;
  unsigned LastError() override { return error_; }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
  unsigned error_ = 0;
};

}  // namespace stackpeek
