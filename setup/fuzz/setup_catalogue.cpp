// A message catalogue file's bytes, read as setup reads cons*.nls, then
// every text handed to the argument substitution.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "catalogue.h"

namespace {

// The records of the file, found independently of the reader: each ends at
// a NUL or after 1,023 bytes; an unterminated tail is no record.
void ExpectedRecords(const std::string& bytes, std::map<std::string, std::string>* first, size_t* malformed) {
  const char* p = bytes.data();
  size_t pos = 0, n = bytes.size();
  for (;;) {
    size_t room = n - pos < 1023 ? n - pos : 1023;
    const void* nul = memchr(p + pos, '\0', room);
    size_t len, next;
    if (nul) {
      len = static_cast<const char*>(nul) - (p + pos);
      next = pos + len + 1;
    } else if (room == 1023) {
      len = 1023;
      next = pos + 1023;
    } else {
      return;
    }
    std::string record(p + pos, len);
    size_t eq = record.find('=');
    if (eq == std::string::npos) {
      ++*malformed;
    } else {
      first->emplace(record.substr(0, eq), record.substr(eq + 1));  // keeps the first
    }
    pos = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  setup::MessageMap map;
  std::string warnings;
  setup::ReadCatalogue(bytes, map, &warnings);

  std::map<std::string, std::string> first;
  size_t malformed = 0;
  ExpectedRecords(bytes, &first, &malformed);
  if (map.size() != first.size()) __builtin_trap();
  size_t lines = 0;
  for (char c : warnings) lines += c == '\n';
  // One warning per record without '=' (a quoted record may hold line ends).
  if (lines < malformed || (malformed == 0) != warnings.empty()) __builtin_trap();

  for (const auto& kv : first) {
    const char* text = map.Find(kv.first);
    if (!text || kv.second != text) __builtin_trap();  // the first definition of a key wins
    if (kv.first.size() + 1 + kv.second.size() > 1023) __builtin_trap();
    // Catalogue texts are outside data: substitution never reads past the
    // text or the arguments, and adds no more than the arguments.
    std::string out = setup::SubstituteArgs(kv.second, {"ARG", 123456789012LL, kv.first});
    if (out.size() > kv.second.size() + 3 + 12 + kv.first.size()) __builtin_trap();
  }

  // A second file with the same keys changes nothing, as cons.nls after
  // cons_ll.nls; read without a warning sink.
  size_t before = map.size();
  setup::ReadCatalogue(bytes, map, nullptr);
  if (map.size() != before) __builtin_trap();
  return 0;
}
