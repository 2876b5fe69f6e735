/*
 * Sends every program line through one formatter. Trace prints only while the flag set by SetTrace
 * is on, Progress always prints, and ReportError appends the thread's last system error.
 */
#include "printers.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace stackpeek {

namespace {

bool g_trace = false;
constexpr size_t kLineBuffer = 20480;

void PrintLine(const char* fmt, va_list ap, bool with_error, unsigned err) {
  static char buf[kLineBuffer];
  vsnprintf(buf, sizeof buf, fmt, ap);
  size_t n = strlen(buf);
  // One trailing newline is dropped before one is added, so each call ends in exactly one line
  // end; text longer than the buffer is cut.
  if (n > 0 && buf[n - 1] == '\n') buf[n - 1] = '\0';
  if (with_error) {
    printf("%s, err(%d)\n", buf, int(err));
  } else {
    printf("%s\n", buf);
  }
  fflush(stdout);
}

}  // namespace

unsigned LastSystemError() {
#ifdef _WIN32
  return GetLastError();
#else
  return unsigned(errno);
#endif
}

void SetTrace(bool on) { g_trace = on; }
bool TraceOn() { return g_trace; }

void Trace(const char* fmt, ...) {
  if (!g_trace) return;
  va_list ap;
  va_start(ap, fmt);
  PrintLine(fmt, ap, false, 0);
  va_end(ap);
}

void Progress(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  PrintLine(fmt, ap, false, 0);
  va_end(ap);
}

void ReportError(const char* fmt, ...) {
  // The error is read before formatting, so the printing calls cannot change it.
  unsigned err = LastSystemError();
  va_list ap;
  va_start(ap, fmt);
  PrintLine(fmt, ap, true, err);
  va_end(ap);
}

}  // namespace stackpeek
