/*
 * Splits one line of a linker map into either a preferred load address or a symbol's value and
 * name. Hex reads digits up to the first non-hex character, and ParseMapLine checks the line's
 * shape before it converts anything.
 */
#include "map_line.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace stackpeek {

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint64_t Hex(const char* s) {
  uint64_t v = 0;
  for (; IsHexDigit(*s); ++s) {
    char c = *s;
    // (c | 0x20) lowercases a letter, so 'A' and 'a' both give 10; past 16 digits only the low 64
    // bits remain.
    v = v * 16 + uint64_t(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  }
  return v;
}

}  // namespace

bool IsHexString(const char* text) {
  for (; *text; ++text) {
    if (!IsHexDigit(*text)) return false;
  }
  return true;
}

int ParseMapLine(const char* line, uint64_t* preferred, uint64_t* value, char* name, size_t name_capacity) {
  static const char kPreferred[] = " Preferred load address is";
  const size_t kPreferredLen = sizeof kPreferred - 1;  // 26
  // The match ignores case but needs the leading blank: " preferred load address is 00400000" sets
  // *preferred to 0x400000.
  if (strncasecmp(line, kPreferred, kPreferredLen) == 0) {
    const char* p = line + kPreferredLen;
    while (*p == ' ' || *p == '\t') ++p;
    *preferred = Hex(p);
    return 0;
  }
  // The first three words, split on blanks, tabs and line ends.
  const char* start[3];
  size_t len[3];
  int words = 0;
  for (const char* p = line; *p && words < 3;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (!*p) break;
    start[words] = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    len[words] = size_t(p - start[words]);
    ++words;
  }
  // "0001:00000010 _main 00401010 f main.obj" gives value 0x401010 and name "_main". The first
  // word must be hex with a colon that is neither first nor last, and the third word must be all
  // hex.
  if (words < 3) return 0;
  const char* colon = static_cast<const char*>(memchr(start[0], ':', len[0]));
  if (!colon || colon == start[0] || colon + 1 == start[0] + len[0]) return 0;
  for (const char* q = start[0]; q < start[0] + len[0]; ++q) {
    if (q != colon && !IsHexDigit(*q)) return 0;
  }
  for (const char* q = start[2]; q < start[2] + len[2]; ++q) {
    if (!IsHexDigit(*q)) return 0;
  }
  *value = Hex(start[2]);
  if (name_capacity > 0) {
    // A longer name is cut to name_capacity - 1 characters, so the terminator always fits.
    size_t n = len[1] < name_capacity - 1 ? len[1] : name_capacity - 1;
    memcpy(name, start[1], n);
    name[n] = '\0';
  }
  return 1;
}

}  // namespace stackpeek
