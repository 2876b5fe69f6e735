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
// characters on its way into argv; 0 when none did, or when the wide
// command line cannot be read or is split into another number of
// arguments (it is then no guide to argv).
inline int datagenLostArgument(int argc, int first, int last) {
  int count = 0;
  LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return 0;
  int lost = 0;
  if (count == argc) {
    for (int i = first; i <= last && i < count && lost == 0; i++) {
      std::string exact;
      if (!common::ExactAnsi(wide[i], &exact)) lost = i;
    }
  }
  LocalFree(wide);
  return lost;
}
