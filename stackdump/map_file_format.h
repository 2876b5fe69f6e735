// Linker map files (.map): the text of one, line by line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"

namespace stackpeek {

// True when every character is a hexadecimal digit (an empty text too).
bool IsHexString(const char* text);

// 1 for a symbol line (value and name set), 0 otherwise; a preferred
// load address line sets *preferred and gives 0.
int ParseMapLine(const char* line, uint64_t* preferred, uint64_t* value, char* name, size_t name_capacity);

// The longest text whose lines a module's symbol count can hold: a longer
// one gives kNoMemory whatever it holds.
uint64_t MaxMapTextSize();

enum class MapTextResult { kOk, kNoMemory, kNoMemoryToGrow };

// The symbols of a whole map file's text, for a module loaded at base.
// The text is taken line by line, in pieces of at most 4,095 characters as
// a line reader would give them. On kOk *symbols (malloc'd) holds *count
// symbols sorted by address and room for the end sentinel after them;
// *regrown tells that the first guess of its size fell short. kNoMemory:
// the symbols could not be allocated (or counted).
MapTextResult ParseMapText(const char* text, size_t size, uint64_t base, MapSymbol** symbols, int* count,
                           bool* regrown);

}  // namespace stackpeek
