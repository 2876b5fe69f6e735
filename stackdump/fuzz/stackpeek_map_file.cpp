// A linker map file's text as stackpeek reads it, then the lookups of the
// map mode over the symbols it gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "map_file_format.h"
#include "module_table.h"
#include "records.h"

using namespace stackpeek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A module moved from the usual preferred address.
  const uint64_t base = 0x7FF600000000ull;
  // The text in a block of exactly its size.
  char* text = static_cast<char*>(malloc(size ? size : 1));
  if (size) memcpy(text, data, size);
  MapSymbol* symbols = nullptr;
  int count = -1;
  bool regrown = false;
  MapTextResult r = ParseMapText(text, size, base, &symbols, &count, &regrown);
  free(text);
  if (r != MapTextResult::kOk) return 0;
  if (!symbols || count < 0 || size_t(count) > size / 4 + 1) __builtin_trap();
  for (int i = 0; i < count; ++i) {
    if (!memchr(symbols[i].name, '\0', kMapNameSize - 1) || symbols[i].name[0] == '\0') __builtin_trap();
    if (i > 0 && symbols[i - 1].address > symbols[i].address) __builtin_trap();
  }
  // The module record the map belongs to, with the end sentinel after the
  // symbols, looked up at every symbol, next to it and at the ends.
  ModuleRecord m;
  memset(&m, 0, sizeof m);
  m.base = base;
  m.size = 0x100000;
  m.map_symbols = reinterpret_cast<uintptr_t>(symbols);
  m.map_count = count;
  if (count > 0) AddMapSentinel(&m);
  const MapSymbol* end = symbols + count;
  auto look = [&](uint64_t address) {
    const MapSymbol* s = FindMapSymbol(m, address);
    if (s && (s < symbols || s >= end)) __builtin_trap();
  };
  for (int i = 0; i < count; ++i) {
    look(symbols[i].address);
    look(symbols[i].address + 1);
    look(symbols[i].address - 1);
  }
  look(m.base);
  look(m.base + m.size);
  look(0);
  look(~0ull);
  free(symbols);
  return 0;
}
