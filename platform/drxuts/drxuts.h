/* The product's utility library. It exports Win32 and runtime-library
 * functions under their own names and with their standard meaning:
 *
 *   WaitNamedPipeA  CreateFileA  CreateProcessA  WriteFile  ResumeThread
 *   OpenProcess  DuplicateHandle  CloseHandle  GetLastError
 *   GetCurrentThreadId  longjmp
 *
 * A program takes them from here by linking drxuts before the system
 * libraries; the declarations are the system headers' own. */
#ifndef DRXUTS_H
#define DRXUTS_H

#include <windows.h>
#include <setjmp.h>

#endif
