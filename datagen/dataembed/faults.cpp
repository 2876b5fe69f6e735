// A phase that a fault ends has not completed: the build takes the
// generated source and the stored library for done on exit code 0, so
// a fault must never end the program with it (the system's own handling
// of an unhandled fault can).
#include <windows.h>

#include <stdio.h>

#include "dataembed.h"

static LONG WINAPI on_fault(EXCEPTION_POINTERS *info) {
  char text[96];
  int n = snprintf(text, sizeof text, "Error: dataembed stopped by exception 0x%08lX\n",
                   (unsigned long)info->ExceptionRecord->ExceptionCode);
  DWORD put = 0;
  if (n > 0) WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, (DWORD)n, &put, nullptr);
  TerminateProcess(GetCurrentProcess(), 1);
  return EXCEPTION_EXECUTE_HANDLER;
}

void dataembedGuardFaults(void) {
  // Room for the handler of a stack overflow.
  ULONG reserve = 64 * 1024;
  SetThreadStackGuarantee(&reserve);
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(on_fault);
}
