// The program's arguments as they were typed. argv comes from the ANSI
// command line: a character the code page has no place for arrives as '?'
// (a wildcard to a listing) or as a look-alike letter ('a' for a macron
// 'a'), so such an argument names something other than what was meant.
// The wide command line holds what was typed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace common {

// For argv[0..argc-1]: true where the argument is not what was typed.
// When the wide command line does not split into the same number of
// arguments, it is no guide to which one changed: every argument of a
// command line that the code page cannot hold then counts as changed.
std::vector<bool> ArgumentsChangedByAnsi(int argc, char** argv);

// The first of argv[first..last] that is not what was typed; 0 when none.
int FirstArgumentChangedByAnsi(int argc, char** argv, int first, int last);

// An environment variable's value as it was set (UTF-16); none when it is
// unset or cannot be read whole.
std::optional<std::wstring> WideVariable(const wchar_t* name);

// True unless the variable is set to a value that the runtime's ANSI copy
// of the environment (which getenv reads) cannot hold as it was set: a
// look-alike letter or '?' took the place of a character the code page
// has no place for, so that copy names something else.
bool VariableCarriedByAnsi(const wchar_t* name);

}  // namespace common
