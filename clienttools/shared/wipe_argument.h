// Secrets given on the command line: main's arguments are a copy the
// runtime made of its own (__argv); a secret leaves both.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>

namespace clienttools {

// Wipes text, which lies within argv[index], and the same bytes of the
// runtime's copy of that argument.
inline void wipe_argument(char** argv, int index, char* text) {
  const size_t len = strlen(text);
  char* const arg = argv[index];
  char** runtime = __argv;
  if (runtime != nullptr && index < __argc && runtime[index] != nullptr && runtime[index] != arg &&
      strlen(runtime[index]) == strlen(arg))
    SecureZeroMemory(runtime[index] + (text - arg), len);
  SecureZeroMemory(text, len);
}

}  // namespace clienttools
