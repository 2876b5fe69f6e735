#include "console.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace setup {

namespace {

// Points a runtime stream at a standard handle. The stream is replaced
// whole: duplicating console handles onto the low descriptors loses them.
void Rebind(DWORD which, FILE* stream, int flags, const char* mode) {
  HANDLE h = GetStdHandle(which);
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
  int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_TEXT);
  if (fd < 0) return;
  FILE* f = _fdopen(fd, mode);
  if (!f) return;
  *stream = *f;
  setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace

void SetUpConsole() {
  AllocConsole();
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out, &info)) {
    SetConsoleScreenBufferSize(out, COORD{80, 2000});
    SetConsoleTitleA("Drovix Kitsetter");
    SMALL_RECT rect = info.srWindow;
    rect.Bottom = static_cast<SHORT>(rect.Top + 40);
    SetConsoleWindowInfo(out, TRUE, &rect);
  }
  Rebind(STD_OUTPUT_HANDLE, stdout, _O_WRONLY, "w");
  Rebind(STD_INPUT_HANDLE, stdin, _O_RDONLY, "r");
  Rebind(STD_ERROR_HANDLE, stderr, _O_WRONLY, "w");
}

}  // namespace setup
