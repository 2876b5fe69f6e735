// The program's arguments as the wide command line holds them, against
// the ANSI form the runtime hands to main: a character the ANSI code page
// has no place for becomes '?' (a wildcard) or a look-alike, and such an
// argument names something else than what was typed.
#pragma once

#include <vector>

namespace rawcopy {

// For argv[0..argc-1]: true where the argument is not what was typed.
// When the two command lines do not split alike, every argument of a
// command line that the code page cannot hold counts as changed.
std::vector<bool> ArgumentsChangedByAnsi(int argc, char** argv);

}  // namespace rawcopy
