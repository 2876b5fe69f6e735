// The parameter file's section reader used by the prerequisite checks:
// walks the entries of a section in file order. Free of windows.h.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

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
// The entries (key, value; empty when absent) of section of the file at
// path, in file order, as IniFindSection walks them. The file is read
// whole: a byte-order mark is dropped and UTF-16 text read as UTF-8, as
// the profile calls read such a file. False when the file cannot be read
// or has no such section.
bool IniReadSection(const std::string& path, const std::string& section,
                    std::vector<std::pair<std::string, std::string>>* entries);
// The value of key in section of the file at path (read as IniReadSection
// reads it), or def.
std::string IniGetValue(const std::string& section, const std::string& key, const std::string& def,
                        const std::string& path);
void TrimInPlace(std::string* text);

}  // namespace setup
