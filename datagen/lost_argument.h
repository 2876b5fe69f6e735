// Whether an argument reached the program whole. argv comes from the
// ANSI command line: a character the code page cannot hold arrives as
// "?" (a wildcard to a listing) or as a look-alike letter ('a' for a
// macron 'a'), so the argument names other files than the ones meant.
// The wide command line holds what was typed.
#pragma once

#include <windows.h>

#include <shellapi.h>

#include <string>

#include "common/ansi_names.h"

// The first of the arguments first..last (indexes into argv) that lost
// characters on its way into argv; 0 when none did. When the wide command
// line cannot be split, or splits into another number of arguments, it
// is no guide to which argument lost them: a command line the code page
// cannot hold then counts as losing the first of them.
inline int datagenLostArgument(int argc, int first, int last) {
  if (first > last || first >= argc) return 0;
  const wchar_t *line = GetCommandLineW();
  std::string ansi;
  if (common::ExactAnsi(line, &ansi)) return 0;
  int count = 0;
  LPWSTR *wide = CommandLineToArgvW(line, &count);
  int lost = wide == nullptr || count != argc ? first : 0;
  for (int i = first; lost == 0 && i <= last && i < argc; i++) {
    std::string exact;
    if (!common::ExactAnsi(wide[i], &exact)) lost = i;
  }
  if (wide != nullptr) LocalFree(wide);
  return lost;
}
