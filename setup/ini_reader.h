// The parameter file's section reader used by the prerequisite checks:
// walks the entries of a section in file order. Free of windows.h.
#pragma once

#include <cstdio>
#include <string>

namespace setup {

struct IniEntry {
  bool has_key = false;
  std::string key;
  bool has_value = false;
  std::string value;
};

// One entry line: KEY=v, KEY v, KEY = v, "K K"=v, KEY="v" ... (KEY=a=b: a).
IniEntry ParseIniEntry(const std::string& line);
// True when line is a section header "[...]" (after blanks); *text is the
// header with trailing blanks removed.
bool IsIniHeader(const std::string& line, std::string* text);

// With a name: positions stream after the header [name]; without (nullptr):
// reads the next entry of the current section. 0, or -1 at a header, a
// keyless line or the end of the file.
int IniFindSection(const char* name, std::string* key, std::string* value, FILE* stream);
// The value of key in section of the file at path, or def.
std::string IniGetValue(const std::string& section, const std::string& key, const std::string& def,
                        const std::string& path);
void TrimInPlace(std::string* text);

}  // namespace setup
