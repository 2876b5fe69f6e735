#include "copy_range.h"

#include <algorithm>
#include <cerrno>

namespace rawcopy {

int CopyRange(StreamHandle* in, StreamHandle* out, void* buffer, size_t buffer_size, uint64_t limit,
              uint64_t* copied) {
  uint64_t total = 0;
  uint64_t left = limit;
  size_t b = buffer_size;
  int result = kCopyLimitReached;
  while (left != 0) {
    if (left != kUnknownSize) b = static_cast<size_t>(std::min<uint64_t>(b, left));
    size_t n = b;
    int64_t r = ReadStream(in, buffer, n);
    if (r < 0) {
      result = kCopyReadError;
      break;
    }
    if (r == 0) {
      result = kCopyEndOfInput;
      break;
    }
    errno = 0;
    int64_t w = WriteStream(out, buffer, static_cast<size_t>(r));
    if (w > 0) total += static_cast<uint64_t>(w);
    if (w != r) {
      result = errno == ENOSPC ? kCopyTargetFull : kCopyWriteError;
      break;
    }
    if (static_cast<size_t>(r) < n) {
      result = kCopyEndOfInput;
      break;
    }
    if (left != kUnknownSize) left -= static_cast<uint64_t>(r);
  }
  if (copied != nullptr) *copied = total;
  return result;
}

}  // namespace rawcopy
