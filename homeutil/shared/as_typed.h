// The command line after the program name and the environment, as they
// were typed. The ANSI forms the programs read (GetCommandLineA, argv,
// WinMain's text, getenv) hold '?' or a look-alike letter (an 's' for an
// acute 's') for a character the code page has no place for: a directory,
// file or program so named is another one, or none.
#pragma once

#include <windows.h>

#include <string>

#include "common/ansi_names.h"
#include "common/arguments.h"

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

// True when the environment variable's value converts to the ANSI code
// page as it is (and when it is unset, or cannot be read whole).
inline bool VariableCarriedAsTyped(const wchar_t* name) { return common::VariableCarriedByAnsi(name); }

}  // namespace homeutil
