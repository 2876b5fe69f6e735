// The bounded copy of one range from a stream to another.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stream.h"

namespace rawcopy {

enum CopyResult {
  kCopyEndOfInput = 0,
  kCopyLimitReached = -1,
  kCopyReadError = -2,
  kCopyWriteError = 3,
  kCopyTargetFull = 5,
};

// Copies until the input ends or limit bytes (kUnknownSize: no limit) have
// been copied. copied, when given, receives the bytes written. size_hint:
// what the input holds as far as known (kUnknownSize: not known); an input
// that the buffer takes whole is copied without a reader thread.
int CopyRange(StreamHandle* in, StreamHandle* out, void* buffer, size_t buffer_size, uint64_t limit,
              uint64_t* copied = nullptr, uint64_t size_hint = kUnknownSize);

}  // namespace rawcopy
