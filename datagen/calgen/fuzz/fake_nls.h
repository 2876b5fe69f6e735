// Native fakes of the national-language and core library calls that the
// calendar compiler makes, for its fuzz targets. The definition file and
// the calendar files live in memory.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lxe.h"

namespace fake_nls {

// The character set of the next handle: UTF-8 (multi-byte) or single-byte.
void SetMultiByte(bool on);
// What slxefop("", "r...") opens and slxcfgc reads: the bytes given, with
// a CR before a LF dropped as the library does.
void SetInput(const uint8_t *data, size_t size);

struct Written {
  std::string name;           // base and extension
  std::vector<uint8_t> bytes;
  bool closed = false;
};
// The calendar files written since the last SetInput.
const std::vector<Written> &Files();
// Files opened by slxefop and not yet closed.
int OpenFiles();

// A parser context set up as the calendar program sets it up, reading
// the given bytes through slxcfgc, its messages going nowhere.
class Context {
 public:
  Context(bool multibyte, const uint8_t *data, size_t size) {
    SetMultiByte(multibyte);
    SetInput(data, size);
    sword err = 0;
    lxinitc(&h_, lxlinit(nullptr, 1, &err), 0, 0);
    ctx_ = static_cast<lxeContext *>(calloc(1, sizeof(lxeContext)));
    ctx_->err = fopen("/dev/null", "w");
    if (!lxeInitContext(ctx_, &h_, Read, &kAlloc)) __builtin_trap();
  }
  ~Context() {
    lxeTermContext(ctx_);
    fclose(ctx_->err);
    free(ctx_);
    lxlterm(&h_);
  }
  Context(const Context &) = delete;
  Context &operator=(const Context &) = delete;
  lxeContext *get() { return ctx_; }

 private:
  static int Read(void *f) { return slxcfgc(f); }
  static constexpr lxeAllocator kAlloc = {malloc, realloc, free};
  lxhnd h_;
  lxeContext *ctx_;
};

}  // namespace fake_nls
