// Whole-file reads and the byte-code file, through the core library.
#pragma once

#include <cstdint>
#include <string>

#include "drxcore.h"
#include "drxxml.h"

namespace stylevm {

// The last whole-file read; released by the next read or by Release.
class WholeFile {
 public:
  explicit WholeFile(DrxMemCtx* mem) : mem_(mem) {}
  ~WholeFile() { Release(); }
  WholeFile(const WholeFile&) = delete;
  WholeFile& operator=(const WholeFile&) = delete;
  // Reads `path` whole. On any failure (also a short read, an empty file or
  // one over 4 GiB) there is no buffer and the length is 0.
  void Read(const char* path);
  void Release();
  const unsigned char* data() const { return buf_; }
  uint32_t length() const { return len_; }

 private:
  DrxMemCtx* mem_;
  unsigned char* buf_ = nullptr;
  uint32_t len_ = 0;
};

// The byte-code file's name for operand 1 (NULL or empty: "code").
std::string BytecodeFileName(const char* operand1);
// True when `file` is the existing local file that `uri` names, as the
// library reads it.
bool IsFileTheUriNames(const char* file, const char* uri);
// Writes the byte code beside the file and then puts it in the file's
// place, so that a write that fails leaves an existing file whole; an
// existing file reached through a link is replaced where it lies. False
// when the file cannot be written: "\n*** Write Error!" for a failed
// write, a line that says why for anything else.
bool WriteBytecodeFile(const std::string& name, const unsigned char* code, uint32_t length);

}  // namespace stylevm
