#include "map_line.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

namespace stackpeek {

namespace {

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

uint64_t Hex(const char* s) {
  uint64_t v = 0;
  for (; IsHexDigit(*s); ++s) {
    char c = *s;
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
  if (strncasecmp(line, kPreferred, kPreferredLen) == 0) {
    const char* p = line + kPreferredLen;
    while (*p == ' ' || *p == '\t') ++p;
    *preferred = Hex(p);
    return 0;
  }
  std::vector<std::string> words;
  std::string word;
  for (const char* p = line;; ++p) {
    char c = *p;
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0') {
      if (!word.empty()) {
        words.push_back(word);
        word.clear();
        if (words.size() == 3) break;
      }
      if (c == '\0') break;
    } else {
      word.push_back(c);
    }
  }
  if (words.size() < 3) return 0;
  size_t colon = words[0].find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == words[0].size()) return 0;
  if (!IsHexString(words[0].substr(0, colon).c_str()) || !IsHexString(words[0].substr(colon + 1).c_str())) return 0;
  if (!IsHexString(words[2].c_str())) return 0;
  *value = Hex(words[2].c_str());
  if (name_capacity > 0) {
    size_t n = words[1].size() < name_capacity - 1 ? words[1].size() : name_capacity - 1;
    memcpy(name, words[1].data(), n);
    name[n] = '\0';
  }
  return 1;
}

}  // namespace stackpeek
