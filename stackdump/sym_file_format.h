// The product's binary symbol file (.sym), read from a mapped view.
#pragma once

#include <cstddef>
#include <cstdint>

namespace stackpeek {

struct SymFileLayout {
  uint64_t count = 0;        // N
  uint64_t header_word = 0;  // W
  uint64_t link_base = 0;
  uint64_t address_table = 0;  // offsets into the view
  uint64_t name_table = 0;
  uint64_t string_area = 0;
  uint64_t string_end = 0;     // size - 16: where the trailing magic begins
  uint64_t names_end = 0;      // one past the string area's last '\0': a name must begin before it
};

// Checks both magics, that every table lies inside the view and that the
// view has room for the string area to name every symbol.
bool ReadSymLayout(const uint8_t* view, uint64_t size, SymFileLayout* out);

uint64_t SymAddress(const uint8_t* view, const SymFileLayout& layout, uint64_t i);

// The raw name of symbol i, or null when its offset or terminator lies
// outside the string area.
const char* SymRawName(const uint8_t* view, const SymFileLayout& layout, uint64_t i);

// The name as the dump shows it: the first 79 characters, undecorated.
void UndecorateName(const char* raw, char* out, size_t size);

}  // namespace stackpeek
