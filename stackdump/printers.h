// The three line printers every step of the program writes through.
#pragma once

namespace stackpeek {

// Printed only while tracing is on (-l).
void Trace(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
// Always printed: the phase lines of a run.
void Progress(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));
// Always printed, followed by ", err(<last error>)".
void ReportError(const char* fmt, ...) __attribute__((format(gnu_printf, 1, 2)));

void SetTrace(bool on);
bool TraceOn();

}  // namespace stackpeek
