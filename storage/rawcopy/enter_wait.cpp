#include "enter_wait.h"

#include <windows.h>

#include <conio.h>

#include <cstdio>

#include "common/handle.h"

namespace rawcopy {

namespace {

constexpr int kCarriageReturn = 13;
// _getch gives EOF forever once the console is gone; a few in a row end it.
constexpr int kEndOfInputRepeats = 3;

bool HaveConsoleInput() {
  common::Handle in(CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));
  if (!in.valid()) return false;
  DWORD mode = 0;
  return GetConsoleMode(in.get(), &mode) != 0;
}

bool WaitForConsoleKey() {
  int eof = 0;
  for (;;) {
    int c = _getch();
    if (c == kCarriageReturn) return true;
    if (c == EOF) {
      if (++eof >= kEndOfInputRepeats) return false;
    } else {
      eof = 0;
    }
  }
}

// A line ends at CR, at LF, or at CR LF; the LF of a CR LF pair belongs to
// the Enter that the CR ended, so it is dropped when the next wait reads it
// (and not waited for now, so that a lone CR is answered at once).
bool WaitForInputLine() {
  static bool after_carriage_return = false;
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (in == nullptr || in == INVALID_HANDLE_VALUE) return false;
  bool any = false;
  for (;;) {
    char c;
    DWORD got = 0;
    if (!ReadFile(in, &c, 1, &got, nullptr) || got == 0) return any;
    bool pair_end = after_carriage_return && !any && c == '\n';
    after_carriage_return = c == '\r';
    if (pair_end) continue;
    if (c == '\n' || c == '\r') return true;
    any = true;
  }
}

}  // namespace

bool WaitForEnter() {
  fflush(stdout);
  bool pressed = HaveConsoleInput() ? WaitForConsoleKey() : WaitForInputLine();
  if (pressed) {
    printf("\n");
    fflush(stdout);
  }
  return pressed;
}

}  // namespace rawcopy
