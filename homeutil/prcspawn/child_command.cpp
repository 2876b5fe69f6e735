#include "child_command.h"

namespace prcspawn {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The program path. Runtimes read it one of two ways: quoted up to the
// next quote (unquoted up to a blank), or with each quote turning quoting
// on or off, up to the first blank outside quotes. Where the two end
// apart, the runtime's own arguments may not be the words skipped here:
// nullptr.
const char* SkipProgramPath(const char* p) {
  const char* to_quote = p;
  if (*to_quote == '"') {
    ++to_quote;
    while (*to_quote && *to_quote != '"') ++to_quote;
    if (*to_quote == '"') ++to_quote;
  } else {
    while (*to_quote && !IsBlank(*to_quote)) ++to_quote;
  }
  const char* to_blank = p;
  bool quoted = false;
  for (; *to_blank && (quoted || !IsBlank(*to_blank)); ++to_blank)
    if (*to_blank == '"') quoted = !quoted;
  return to_quote == to_blank ? to_quote : nullptr;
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
  if (p == nullptr) return -1;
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
