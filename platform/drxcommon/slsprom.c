/* Terminal password prompt: no echo on a console, plain reads on a pipe
 * or file. The prompt goes where the person answering sees it, never into
 * the results on standard output. */
#include <windows.h>

#include <string.h>

#include "drxcommon.h"
#include "standin.h"

static void write_all(HANDLE h, const char *text, size_t len) {
  while (len > 0) {
    DWORD wrote = 0;
    if (!WriteFile(h, text, (DWORD)len, &wrote, NULL) || wrote == 0) return;
    text += wrote;
    len -= wrote;
  }
}

/* Reads one line from a console whose echo is off. Returns the bytes of
 * the line without its end, or -1 at end of input or on failure. A line
 * longer than cap is read to its end all the same, none of it left typed
 * for whoever reads the console next (a command interpreter would run
 * it, echoed); a length past cap then says it was too long. */
static long read_console_line(HANDLE in, char *line, size_t cap) {
  DWORD got = 0;
  BOOL ok = ReadConsoleA(in, line, (DWORD)cap, &got, NULL);
  if (!ok || got == 0) return -1;
  long n = (long)got;
  if ((size_t)got == cap && line[got - 1] != '\n') {
    char rest[256];
    DWORD extra = 0, more = 0;
    while (ReadConsoleA(in, rest, sizeof rest, &more, NULL) && more > 0) {
      extra += more;
      if (rest[more - 1] == '\n') break;
    }
    SecureZeroMemory(rest, sizeof rest);
    /* Only the line end came after a full buffer: the line fits. */
    if (!(extra == 1 && line[got - 1] == '\r')) return (long)cap + 1;
  }
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) n--;
  return n;
}

/* Reads byte by byte up to '\n'; '\r' is dropped. Bytes past cap are
 * counted but not stored, so an over-long answer is seen as such. */
static long read_stream_line(HANDLE in, char *line, size_t cap) {
  size_t n = 0;
  int any = 0;
  for (;;) {
    char c;
    DWORD got = 0;
    if (!ReadFile(in, &c, 1, &got, NULL) || got == 0) break;
    any = 1;
    if (c == '\n') break;
    if (c == '\r') continue;
    if (n < cap) line[n] = c;
    n++;
  }
  if (!any) return -1;
  return (long)n;
}

static int echo_off(HANDLE in, DWORD mode) {
  return SetConsoleMode(in, (mode & ~(DWORD)ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT) != 0;
}

/* The console when there is one, even with every standard handle
 * redirected; otherwise standard error. */
static HANDLE open_prompt_stream(int *owned) {
  HANDLE con = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                           OPEN_EXISTING, 0, NULL);
  *owned = con != INVALID_HANDLE_VALUE;
  return *owned ? con : GetStdHandle(STD_ERROR_HANDLE);
}

int slsprom(int *status, const char *prompt, char *buf, size_t size) {
  int dummy;
  if (status == NULL) status = &dummy;
  *status = 1;
  if (buf == NULL || size == 0) return -1;
  buf[0] = 0;
  int owned = 0;
  HANDLE out = open_prompt_stream(&owned);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE conin = INVALID_HANDLE_VALUE;
  /* Echo goes off before the prompt shows, so that an answer typed as
   * soon as it appears is not echoed either. */
  DWORD mode = 0;
  int console = GetConsoleMode(in, &mode) != 0;
  if (console && !echo_off(in, mode)) {
    /* A console handle opened for reading only (a "<CON" redirection)
     * cannot change its mode; the console's own input handle can. */
    conin = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                        OPEN_EXISTING, 0, NULL);
    if (conin != INVALID_HANDLE_VALUE && GetConsoleMode(conin, &mode) && echo_off(conin, mode)) in = conin;
  }
  if (prompt) write_all(out, prompt, strlen(prompt));
  char line[1024];
  long n = -1;
  if (!drx_standin_fail("slsprom")) {
    n = console ? read_console_line(in, line, sizeof line) : read_stream_line(in, line, sizeof line);
    /* The answer was not echoed (no echo on a console, none at all from a
     * pipe or file): end the prompt's line, so that what follows starts on
     * a line of its own. */
    write_all(out, "\n", 1);
  }
  if (console) SetConsoleMode(in, mode);
  if (conin != INVALID_HANDLE_VALUE) CloseHandle(conin);
  if (owned) CloseHandle(out);
  int result = -1;
  if (n >= 0 && (size_t)n <= size - 1 && (size_t)n <= sizeof line) {
    memcpy(buf, line, (size_t)n);
    buf[n] = 0;
    *status = 0;
    result = (int)n;
  }
  SecureZeroMemory(line, sizeof line);
  return result;
}
