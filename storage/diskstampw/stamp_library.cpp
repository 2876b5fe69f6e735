#include "stamp_library.h"

#include <windows.h>

#include <cstdio>

StampLibrary g_stamp;

namespace {

template <typename Fn>
bool bind(HMODULE lib, int ordinal, Fn* out) {
  FARPROC p = GetProcAddress(lib, MAKEINTRESOURCEA(ordinal));
  *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
  return p != nullptr;
}

}  // namespace

int load_stamp_library() {
  char name[260];
  snprintf(name, sizeof name, "%s", "DRXIMR.dll");
  // Only the program's own directory and the system directories are
  // searched: a copy in the current directory is never picked up.
  HMODULE lib = LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (lib == nullptr) {
    printf("Unable to load %s\n", name);
    fflush(stdout);
    return 0;
  }
  StampLibrary s;
  if (!bind(lib, DRXIMR_ORD_FIRST, &s.first) || !bind(lib, DRXIMR_ORD_NEXT, &s.next) ||
      !bind(lib, DRXIMR_ORD_GENERATE_NAME, &s.generate_name) ||
      !bind(lib, DRXIMR_ORD_CHECK_LABEL, &s.check_label) || !bind(lib, DRXIMR_ORD_RUN, &s.run) ||
      !bind(lib, DRXIMR_ORD_ERROR_TEXT, &s.error_text) || !bind(lib, DRXIMR_ORD_CLOSE, &s.close))
    return 0;
  g_stamp = s;
  return 1;
}
