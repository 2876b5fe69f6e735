// Finding an instance's process, and the critical-section report.
#pragma once

#include <windows.h>

namespace stackpeek {

// directory and command_line hold 10,240 bytes each.
DWORD SidToPid(const char* sid, char* directory, size_t directory_size, char* command_line, size_t command_line_size);
int DumpCriticalSections(HANDLE process);

}  // namespace stackpeek
