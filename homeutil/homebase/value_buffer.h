// The size of the buffer a registry value is read into. No windows.h.
#pragma once

#include <cstddef>

namespace homebase {

constexpr size_t kValueStart = 8192;
constexpr size_t kValueGrowth = 4096;

// The buffer's next size after a query found it too small: it grows by
// steps of kValueGrowth, by as many as the query said the value needs
// (`needed`, in bytes) at once, and by one step at least. Growing one step
// per query would read a value of n bytes about n / 4096 times.
inline size_t GrownValueBuffer(size_t current, size_t needed) {
  size_t steps = needed > current ? (needed - current + kValueGrowth - 1) / kValueGrowth : 1;
  return current + steps * kValueGrowth;
}

}  // namespace homebase
