/* Terminal password prompt: no echo on a console, plain reads on a pipe
 * or file. */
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

/* Reads one line from a console with echo switched off. Returns the bytes
 * of the line without its end, or -1 at end of input or on failure. */
static long read_console_line(HANDLE in, DWORD mode, char *line, size_t cap) {
  SetConsoleMode(in, (mode & ~(DWORD)ENABLE_ECHO_INPUT) | ENABLE_LINE_INPUT);
  DWORD got = 0;
  BOOL ok = ReadConsoleA(in, line, (DWORD)cap, &got, NULL);
  SetConsoleMode(in, mode);
  if (!ok || got == 0) return -1;
  long n = (long)got;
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

int slsprom(int *status, const char *prompt, char *buf, size_t size) {
  int dummy;
  if (status == NULL) status = &dummy;
  *status = 1;
  if (buf == NULL || size == 0) return -1;
  buf[0] = 0;
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  if (prompt) write_all(out, prompt, strlen(prompt));
  if (drx_standin_fail("slsprom")) return -1;

  char line[1024];
  long n;
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) {
    n = read_console_line(in, mode, line, sizeof line);
    write_all(out, "\n", 1);
  } else {
    n = read_stream_line(in, line, sizeof line);
  }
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
