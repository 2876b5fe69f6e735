/*
 * Turns a linker map's text into a module's symbols. ParseMapText first counts the pieces the text
 * splits into (a line, or 4,095 characters of a longer one) to size the array, then hands each
 * piece to ParseMapLine. A preferred load address line only updates the address that later symbol
 * lines are rebased from. Symbol lines are rebased onto the module's real base and the result is
 * sorted by address.
 */
#include "map_file_format.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace stackpeek {

namespace {

// One piece plus its terminator fits the static line buffer.
constexpr size_t kLinePiece = 4096;  // lines are read in pieces of 4,095 characters

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Reads digits up to the first non-hex character, so "1Fz" gives 0x1F and an empty text gives 0.
uint64_t Hex(const char* s) {
  uint64_t v = 0;
  for (; IsHexDigit(*s); ++s) {
    char c = *s;
    // OR-ing 0x20 lowers 'A'..'F' to 'a'..'f', so 'B' becomes 'b' and counts 11.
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
  // The match ignores case. The line still gives 0, so it never becomes a symbol.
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
  // Only the first three words are located; anything after them is ignored.
  for (const char* p = line; *p && words < 3;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (!*p) break;
    start[words] = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') ++p;
    len[words] = size_t(p - start[words]);
    ++words;
  }
  if (words < 3) return 0;
  const char* colon = static_cast<const char*>(memchr(start[0], ':', len[0]));
  // The first word must be hex digits, a colon, then hex digits, as in "0001:00000100"; ":100" and
  // "0001:" are refused.
  if (!colon || colon == start[0] || colon + 1 == start[0] + len[0]) return 0;
  for (const char* q = start[0]; q < start[0] + len[0]; ++q) {
    if (q != colon && !IsHexDigit(*q)) return 0;
  }
  for (const char* q = start[2]; q < start[2] + len[2]; ++q) {
    if (!IsHexDigit(*q)) return 0;
  }
  *value = Hex(start[2]);
  if (name_capacity > 0) {
    // A name longer than the buffer is cut to name_capacity - 1 characters.
    size_t n = len[1] < name_capacity - 1 ? len[1] : name_capacity - 1;
    memcpy(name, start[1], n);
    name[n] = '\0';
  }
  return 1;
}

// INT_MAX - 1 pieces of at most 4,095 characters each; a longer text has more pieces than the
// check in ParseMapText allows.
uint64_t MaxMapTextSize() { return uint64_t(INT_MAX - 1) * (kLinePiece - 1); }

MapTextResult ParseMapText(const char* text, size_t size, uint64_t base, MapSymbol** symbols_out, int* count_out,
                           bool* regrown) {
  *symbols_out = nullptr;
  *count_out = 0;
  *regrown = false;
  // Gives the index just past the next newline within 4,095 characters, or the limit, so a
  // 5,000-character line gives pieces of 4,095 and 905.
  auto next_piece = [text, size](size_t at) {
    size_t limit = std::min(size, at + (kLinePiece - 1));
    const void* nl = memchr(text + at, '\n', limit - at);
    return nl ? size_t(static_cast<const char*>(nl) - text) + 1 : limit;
  };
  size_t lines = 0;
  for (size_t at = 0; at < size; at = next_piece(at)) ++lines;
  if (lines > size_t(INT_MAX) - 1) return MapTextResult::kNoMemory;
  // Each piece yields at most one symbol, and the extra slot is for the end sentinel; calloc
  // leaves that slot zeroed.
  MapSymbol* symbols = static_cast<MapSymbol*>(calloc(lines + 1, sizeof(MapSymbol)));
  if (!symbols) return MapTextResult::kNoMemory;
  uint64_t preferred = 0;
  size_t n = 0;
  static char line[kLinePiece];
  for (size_t at = 0, end; at < size; at = end) {
    end = next_piece(at);
    memcpy(line, text + at, end - at);
    line[end - at] = '\0';
    uint64_t value = 0;
    char name[kMapNameSize - 1];
    if (!ParseMapLine(line, &preferred, &value, name, sizeof name)) continue;
    // Grows once every piece has been a symbol. With 3 pieces that are all symbol lines, the third
    // finds n = 2 and the array grows to 103 slots.
    if (n + 1 >= lines) {
      *regrown = true;
      MapSymbol* grown = static_cast<MapSymbol*>(realloc(symbols, (lines + 101) * sizeof(MapSymbol)));
      if (!grown) {
        free(symbols);
        return MapTextResult::kNoMemoryToGrow;
      }
      symbols = grown;
      // Only the 100 new slots past the old lines + 1 are zeroed, which keeps a zeroed slot after
      // the last symbol.
      memset(symbols + lines + 1, 0, 100 * sizeof(MapSymbol));
      lines += 100;
    }
    MapSymbol& s = symbols[n++];
    CopyBounded(s.name, sizeof s.name, name);
    // With preferred 0x180000000, value 0x180001100 and base 0x7FF600000000, this gives
    // 0x7FF600001100. Before any preferred line, preferred is 0 and the value is simply added to
    // base.
    s.address = base + value - preferred;
  }
  std::sort(symbols, symbols + n, [](const MapSymbol& a, const MapSymbol& b) { return a.address < b.address; });
  *symbols_out = symbols;
  *count_out = int(n);
  return MapTextResult::kOk;
}

}  // namespace stackpeek
