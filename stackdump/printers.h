// The three line printers every step of the program writes through.
#pragma once

#if defined(__clang__)
#define STACKPEEK_PRINTF(f, a) __attribute__((format(printf, f, a)))
#else
#define STACKPEEK_PRINTF(f, a) __attribute__((format(gnu_printf, f, a)))
#endif

namespace stackpeek {

// Printed only while tracing is on (-l).
void Trace(const char* fmt, ...) STACKPEEK_PRINTF(1, 2);
// Always printed: the phase lines of a run.
void Progress(const char* fmt, ...) STACKPEEK_PRINTF(1, 2);
// Always printed, followed by ", err(<last error>)".
void ReportError(const char* fmt, ...) STACKPEEK_PRINTF(1, 2);

// The system's code for the last failed call (the thread's last error).
unsigned LastSystemError();

void SetTrace(bool on);
bool TraceOn();

}  // namespace stackpeek
