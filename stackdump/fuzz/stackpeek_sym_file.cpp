// The product's symbol file as stackpeek maps it: the layout, every name,
// the undecorated names and the entries built from them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "records.h"
#include "sym_file_format.h"

using namespace stackpeek;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A view of exactly the file's size, so that any read past it is seen.
  std::vector<uint8_t> file(data, data + size);
  const uint8_t* view = file.data();
  SymFileLayout l;
  if (!ReadSymLayout(view, size, &l)) return 0;
  // The tables lie inside the view, in order, before the trailing magic.
  if (l.address_table < 16 || l.name_table != l.address_table + 8 * l.count ||
      l.string_area != l.name_table + 8 * l.count || l.string_area > l.string_end || l.string_end != size - 16)
    __builtin_trap();
  // Room in the string area for a name and its terminator per symbol.
  if (l.string_end - l.string_area < 2 * l.count) __builtin_trap();
  for (uint64_t i = 0; i < l.count; ++i) {
    const char* raw = SymRawName(view, l, i);
    if (!raw) return 0;  // the file is refused
    const uint8_t* p = reinterpret_cast<const uint8_t*>(raw);
    if (p < view + l.string_area || p >= view + l.string_end) __builtin_trap();
    if (!memchr(p, '\0', size_t(view + l.string_end - p))) __builtin_trap();
  }
  // The entries as the default mode caches them, for a module at 0x10000.
  const uint64_t base = 0x10000, image = 0x4000;
  std::vector<SymEntry> entries(size_t(l.count));
  std::vector<SymEntry*> sorted;
  for (uint64_t i = 0; i < l.count; ++i) {
    SymEntry& e = entries[size_t(i)];
    uint64_t link = SymAddress(view, l, i);
    e.address = link - l.link_base + base;
    e.size = i + 1 < l.count ? SymAddress(view, l, i + 1) - link : base + image - e.address;
    memset(e.name, 'x', sizeof e.name);
    UndecorateName(SymRawName(view, l, i), e.name, sizeof e.name);
    if (!memchr(e.name, '\0', sizeof e.name)) __builtin_trap();
    sorted.push_back(&e);
  }
  std::sort(sorted.begin(), sorted.end(), [](const SymEntry* a, const SymEntry* b) { return a->address < b->address; });
  return 0;
}
