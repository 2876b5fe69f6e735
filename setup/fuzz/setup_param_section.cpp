// A parameter file's prerequisite section, walked and looked up as the
// prerequisite checks do. The input is "<section name>\n<file bytes>".
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ini_reader.h"

namespace {

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool Trimmed(const std::string& s) { return s.empty() || (!Blank(s.front()) && !Blank(s.back())); }

// One entry as the walk hands it out: a line's key and value, trimmed.
void CheckEntry(const std::string& key, const std::string& value) {
  if (key.empty() || !Trimmed(key) || !Trimmed(value)) __builtin_trap();
  if (key.size() > 1023 || value.size() > 1023) __builtin_trap();
  if (key.find('\n') != std::string::npos || value.find('\n') != std::string::npos) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nl = input.find('\n');
  if (nl == std::string::npos) return 0;
  std::string section = input.substr(0, nl);
  if (section.find('\0') != std::string::npos) return 0;  // a name is a C string
  std::string file = input.substr(nl + 1);

  // The file the reader opens by name, in memory.
  int fd = memfd_create("drxparam.ini", 0);
  if (fd < 0) return 0;
  if (!file.empty() && write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size())) {
    close(fd);
    return 0;
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);

  size_t lines = 1;
  for (char c : file) lines += c == '\n';

  // The walk of the checks: the file read whole (byte-order marks, UTF-16).
  std::vector<std::pair<std::string, std::string>> entries;
  setup::IniReadSection(path, section, &entries);
  size_t units = file.size() / 2 + 1;  // UTF-16 text has at most this many lines
  for (const auto& e : entries) CheckEntry(e.first, e.second);
  if (entries.size() > std::max(lines, units)) __builtin_trap();  // at most one entry a line

  // The walk of a stream gives the same entries for a file that has no
  // byte-order mark and nothing a text-mode stream would change.
  bool plain = file.find_first_of("\r\x1a") == std::string::npos && file.compare(0, 3, "\xef\xbb\xbf") != 0 &&
               file.compare(0, 2, "\xff\xfe") != 0 && file.compare(0, 2, "\xfe\xff") != 0;
  FILE* f = plain ? fopen(path.c_str(), "r") : nullptr;
  if (f) {
    std::vector<std::pair<std::string, std::string>> streamed;
    std::string key = "\x01unset", value = "\x01unset";
    if (setup::IniFindSection(section.c_str(), &key, &value, f) == 0) {
      if (key != "\x01unset" || value != "\x01unset") __builtin_trap();  // a header search writes nothing
      while (setup::IniFindSection(nullptr, &key, &value, f) == 0) {
        CheckEntry(key, value);
        streamed.emplace_back(key, value);
        if (streamed.size() > lines) __builtin_trap();
      }
    }
    fclose(f);
    if (streamed != entries) __builtin_trap();
  }

  // A lookup gives the first entry of a key in the section, or the default
  // for an absent value.
  const std::string def = "\x02" "default";
  for (size_t i = 0; i < entries.size(); ++i) {
    bool seen = false;
    for (size_t j = 0; j < i && !seen; ++j) seen = entries[j].first == entries[i].first;
    if (seen) continue;
    std::string got = setup::IniGetValue(section, entries[i].first, def, path);
    const std::string& walked = entries[i].second;
    if (walked.empty() ? (got != def && !got.empty()) : got != walked) __builtin_trap();
  }
  if (entries.empty() && setup::IniGetValue(section, "CPU", def, path) != def) __builtin_trap();

  std::string name = section;
  setup::TrimInPlace(&name);
  if (!Trimmed(name) || name.size() > section.size()) __builtin_trap();
  close(fd);
  return 0;
}
