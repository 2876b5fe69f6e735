/*
 * Bounded string copy, lower-casing and fixed-width hexadecimal, used by the record writers and
 * printers.
 */
#include "records.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace stackpeek {

void CopyBounded(char* dst, size_t cap, const char* src) {
  if (cap == 0) return;
  // strnlen reads src no further than cap - 1 bytes; e.g. cap 4 with "hello" gives "hel".
  size_t n = strnlen(src, cap - 1);
  memcpy(dst, src, n);
  dst[n] = '\0';
}

std::string Lower(const char* text) {
  std::string out(text);
  for (char& c : out) c = char(tolower(static_cast<unsigned char>(c)));
  return out;
}

const char* Hex16(uint64_t v, char out[17]) {
  snprintf(out, 17, "%016llX", static_cast<unsigned long long>(v));
  return out;
}

}  // namespace stackpeek
