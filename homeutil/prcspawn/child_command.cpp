#include "child_command.h"

namespace prcspawn {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program path: quoted up to the next quote, or up to a blank.
const char* SkipProgramPath(const char* p) {
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
    return p;
  }
  while (*p && !IsBlank(*p)) ++p;
  return p;
}

// One later word by the runtime's rules: 2n backslashes before a quote are
// n backslashes and the quote toggles quoting; 2n+1 are n and a literal
// quote; inside quotes a doubled quote is a literal quote.
const char* SkipWord(const char* p) {
  bool quoted = false;
  while (*p) {
    if (!quoted && IsBlank(*p)) break;
    if (*p == '\\') {
      const char* q = p;
      while (*q == '\\') ++q;
      if (*q == '"') {
        long n = q - p;
        p = q;
        if (n % 2 == 1) { ++p; continue; }  // escaped quote
      } else {
        p = q;
        continue;
      }
    }
    if (*p == '"') {
      if (quoted && p[1] == '"') { p += 2; continue; }
      quoted = !quoted;
      ++p;
      continue;
    }
    ++p;
  }
  return p;
}

}  // namespace

long ChildCommandOffset(const char* raw, int words) {
  if (raw == nullptr || words < 1) return -1;
  const char* p = SkipProgramPath(raw);
  for (int i = 1; i < words; ++i) {
    while (IsBlank(*p)) ++p;
    if (*p == '\0') return -1;
    p = SkipWord(p);
  }
  if (!IsBlank(*p)) return -1;  // nothing, or no separator, after the words
  ++p;
  if (*p == '\0') return -1;
  return static_cast<long>(p - raw);
}

}  // namespace prcspawn
