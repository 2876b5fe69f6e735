#include "console.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace setup {

namespace {

// Points a runtime stream at its standard handle once AllocConsole has set
// it. This is the one place that knows how the runtime (msvcrt) lays out a
// stream: the stream is replaced whole by one opened on the handle, since
// duplicating console handles onto the low descriptors loses them. The GUI
// tests that read setup's own console (printf in the version mode, the
// Enter prompt read with getchar) show it breaking with another runtime.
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
  SetConsoleTitleA("Drovix Kitsetter");
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(out, &info)) {
    SetConsoleScreenBufferSize(out, COORD{80, 2000});
    SMALL_RECT rect = info.srWindow;
    rect.Bottom = static_cast<SHORT>(rect.Top + 40);
    SetConsoleWindowInfo(out, TRUE, &rect);
  }
  Rebind(STD_OUTPUT_HANDLE, stdout, _O_WRONLY, "w");
  Rebind(STD_INPUT_HANDLE, stdin, _O_RDONLY, "r");
  Rebind(STD_ERROR_HANDLE, stderr, _O_WRONLY, "w");
}

}  // namespace setup
