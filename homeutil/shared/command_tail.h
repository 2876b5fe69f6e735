// The command line after the program name, as it was typed. The ANSI form
// the programs read (GetCommandLineA, argv, WinMain's text) holds '?' or a
// look-alike letter (an 's' for an acute 's') for a character the code
// page has no place for: a directory, file or program so named is another
// one, or none.
#pragma once

#include <windows.h>

#include <string>

#include "common/ansi_names.h"

namespace homeutil {

// True when the text after the program name converts to the ANSI code
// page as it is. The program's own path may hold any character.
inline bool CommandTailCarriedAsTyped() {
  const wchar_t* p = GetCommandLineW();
  if (p == nullptr) return true;
  // The program name, as the system reads it: up to the closing quote
  // when it begins with one, else up to the first blank.
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') ++p;
    if (*p == L'"') ++p;
  } else {
    while (*p && *p != L' ' && *p != L'\t') ++p;
  }
  std::string ansi;
  return common::ExactAnsi(p, &ansi);
}

}  // namespace homeutil
