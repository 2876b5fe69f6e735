// Where the child's command line starts in prcspawn's own raw command line.
// No windows.h: this reads text that the caller wrote.
#pragma once

#include <cstddef>

namespace prcspawn {

// Scans `raw` with the runtime's argument rules (the program path up to
// its closing quote or first blank; later words with the quote and
// backslash rules), past `words` words (the program path included), then
// skips the one separator that follows. Returns the offset of the child
// command, or -1 when nothing follows the leading words or the program
// path can be read to two different ends (its quotes do not end where
// the word ends).
// For the documented layout ("path" "mode" "in" "out" "pid" child...) this
// is the sum of the leading words' lengths plus three per quoted word.
long ChildCommandOffset(const char* raw, int words);

}  // namespace prcspawn
