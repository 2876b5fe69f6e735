#include "ini_reader.h"

#include <cctype>

namespace setup {

namespace {

constexpr size_t kMaxLine = 1023;

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The next line without its line end; false at the end of the file. Every
// byte, 0xFF included, is an ordinary byte. Longer lines are cut.
bool ReadLine(FILE* f, std::string* line) {
  line->clear();
  int c;
  bool any = false;
  while ((c = fgetc(f)) != EOF) {
    any = true;
    if (c == '\n') break;
    if (line->size() < kMaxLine) line->push_back(static_cast<char>(c));
  }
  return any;
}

bool BlankLine(const std::string& line) {
  for (char c : line) {
    if (!Blank(c)) return false;
  }
  return true;
}

}  // namespace

void TrimInPlace(std::string* text) {
  size_t b = 0, e = text->size();
  while (b < e && Blank((*text)[b])) ++b;
  while (e > b && Blank((*text)[e - 1])) --e;
  *text = text->substr(b, e - b);
}

bool IsIniHeader(const std::string& line, std::string* text) {
  size_t i = 0;
  while (i < line.size() && Blank(line[i])) ++i;
  if (i >= line.size() || line[i] != '[' || line.find(']', i) == std::string::npos) return false;
  if (text) {
    *text = line.substr(i);
    while (!text->empty() && Blank(text->back())) text->pop_back();
  }
  return true;
}

IniEntry ParseIniEntry(const std::string& line) {
  IniEntry e;
  size_t i = 0, n = line.size();
  while (i < n && Blank(line[i])) ++i;
  if (i < n && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close == std::string::npos) return e;
    e.key = line.substr(i + 1, close - i - 1);
    i = close + 1;
  } else {
    size_t j = i;
    while (j < n && !Blank(line[j]) && line[j] != '=') ++j;
    e.key = line.substr(i, j - i);
    i = j;
  }
  TrimInPlace(&e.key);
  e.has_key = !e.key.empty();
  if (!e.has_key) return e;
  // The key's end, then blanks, one optional '=', blanks.
  while (i < n && Blank(line[i])) ++i;
  if (i < n && line[i] == '=') ++i;
  while (i < n && Blank(line[i])) ++i;
  if (i < n && line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close != std::string::npos) {
      e.value = line.substr(i + 1, close - i - 1);
      e.has_value = true;
    }
  } else {
    size_t j = line.find('=', i);
    e.value = line.substr(i, j == std::string::npos ? std::string::npos : j - i);
    TrimInPlace(&e.value);
    e.has_value = !e.value.empty();
  }
  if (e.has_value) TrimInPlace(&e.value);
  return e;
}

int IniFindSection(const char* name, std::string* key, std::string* value, FILE* stream) {
  std::string line, header;
  if (name) {
    std::string want = std::string("[") + name + "]";
    while (ReadLine(stream, &line)) {
      if (IsIniHeader(line, &header) && header == want) return 0;
    }
    return -1;
  }
  while (ReadLine(stream, &line)) {
    if (BlankLine(line)) continue;
    if (IsIniHeader(line, nullptr)) return -1;
    IniEntry e = ParseIniEntry(line);
    if (!e.has_key) return -1;
    *key = e.key;
    *value = e.has_value ? e.value : std::string();
    return 0;
  }
  return -1;
}

std::string IniGetValue(const std::string& section, const std::string& key, const std::string& def,
                        const std::string& path) {
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return def;
  std::string result = def;
  std::string k, v;
  if (IniFindSection(section.c_str(), &k, &v, f) == 0) {
    std::string line;
    while (ReadLine(f, &line)) {
      if (BlankLine(line)) continue;
      if (IsIniHeader(line, nullptr)) break;
      IniEntry e = ParseIniEntry(line);
      if (!e.has_key) break;
      if (e.key == key) {
        if (e.has_value) result = e.value;
        break;
      }
    }
  }
  fclose(f);
  return result;
}

}  // namespace setup
