// Lines of a linker map file (.map).
#pragma once

#include <cstddef>
#include <cstdint>

namespace stackpeek {

// True when every character is a hexadecimal digit (an empty text too).
bool IsHexString(const char* text);

// 1 for a symbol line (value and name set), 0 otherwise; a preferred
// load address line sets *preferred and gives 0.
int ParseMapLine(const char* line, uint64_t* preferred, uint64_t* value, char* name, size_t name_capacity);

}  // namespace stackpeek
