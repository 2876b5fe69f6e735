#include "instance.h"

#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <strings.h>
#include <string>
#include <vector>

#include "common/ansi_names.h"
#include "common/handle.h"
#include "printers.h"
#include "split_path.h"
#include "target.h"

namespace stackpeek {

DWORD SidToPid(const char* sid, char* directory, size_t directory_size, char* command_line, size_t command_line_size) {
  directory[0] = '\0';
  command_line[0] = '\0';
  std::vector<DWORD> pids(10000);
  std::string subkey = std::string("SYSTEM\\CurrentControlSet\\Services\\DrovixService") + sid;
  common::RegKey key;
  LONG rc = RegOpenKeyA(HKEY_LOCAL_MACHINE, subkey.c_str(), key.receive());
  if (rc != ERROR_SUCCESS) {
    Trace("SidToPid:  failed to open key, err(%d)\n", int(rc));
    return 0;
  }
  // The service's command line and each process's are compared as the
  // system holds them, in UTF-16: in the ANSI code page two command lines
  // that differ only in characters it has no place for ('?', look-alike
  // letters) would be one, and the lookup would take another process for
  // the instance.
  static wchar_t image[kProcStringSize];
  DWORD size = DWORD(sizeof image - sizeof image[0]);
  DWORD type = 0;
  rc = RegQueryValueExW(key.get(), L"ImagePath", nullptr, &type, reinterpret_cast<BYTE*>(image), &size);
  if (rc != ERROR_SUCCESS) {
    Trace("SidToPid:  failed to open regKey for service, err(%d), %s\n", int(rc), sid);
    return 0;
  }
  image[size / sizeof image[0] < kProcStringSize ? size / sizeof image[0] : kProcStringSize - 1] = L'\0';
  static wchar_t expanded[kProcStringSize];
  DWORD n = ExpandEnvironmentStringsW(image, expanded, kProcStringSize);
  if (n == 0 || n > kProcStringSize) wcscpy(expanded, image);
  DWORD needed = 0;
  if (!K32EnumProcesses(pids.data(), DWORD(pids.size() * sizeof(DWORD)), &needed)) {
    Trace("SidToPid:  failed to enumerate processes, err(%d)\n", int(GetLastError()));
    return 0;
  }
  size_t count = (needed < pids.size() * sizeof(DWORD) ? needed : pids.size() * sizeof(DWORD)) / sizeof(DWORD);
  std::wstring candidate;
  for (size_t i = 0; i < count; ++i) {
    if (!GetProcStringWide(pids[i], kCommandLine, &candidate)) continue;
    if (CompareStringOrdinal(candidate.c_str(), int(candidate.size()), expanded, -1, TRUE) != CSTR_EQUAL) continue;
    static char drive[kProcStringSize], dir[kProcStringSize];
    SplitPath(common::AnsiFromWide(image).c_str(), drive, dir, {}, {});
    snprintf(directory, directory_size, "%s%s", drive, dir);
    CopyBounded(command_line, command_line_size, common::AnsiFromWide(candidate).c_str());
    return pids[i];
  }
  return 0;
}

}  // namespace stackpeek
