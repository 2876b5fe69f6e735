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
// been copied. copied, when given, receives the bytes written.
int CopyRange(StreamHandle* in, StreamHandle* out, void* buffer, size_t buffer_size, uint64_t limit,
              uint64_t* copied = nullptr);

}  // namespace rawcopy
