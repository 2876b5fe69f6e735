#include "instance.h"

#include <psapi.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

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
  static char image[kProcStringSize];
  DWORD size = sizeof image - 1;
  DWORD type = 0;
  rc = RegQueryValueExA(key.get(), "ImagePath", nullptr, &type, reinterpret_cast<BYTE*>(image), &size);
  if (rc != ERROR_SUCCESS) {
    Trace("SidToPid:  failed to open regKey for service, err(%d), %s\n", int(rc), sid);
    return 0;
  }
  image[size < sizeof image ? size : sizeof image - 1] = '\0';
  static char expanded[kProcStringSize];
  DWORD n = ExpandEnvironmentStringsA(image, expanded, sizeof expanded);
  if (n == 0 || n > sizeof expanded) CopyBounded(expanded, sizeof expanded, image);
  DWORD needed = 0;
  if (!K32EnumProcesses(pids.data(), DWORD(pids.size() * sizeof(DWORD)), &needed)) {
    Trace("SidToPid:  failed to enumerate processes, err(%d)\n", int(GetLastError()));
    return 0;
  }
  size_t count = (needed < pids.size() * sizeof(DWORD) ? needed : pids.size() * sizeof(DWORD)) / sizeof(DWORD);
  static char candidate[kProcStringSize];
  for (size_t i = 0; i < count; ++i) {
    if (!GetProcString(pids[i], kCommandLine, candidate, sizeof candidate)) continue;
    if (strcasecmp(candidate, expanded) != 0) continue;
    static char drive[kProcStringSize], dir[kProcStringSize];
    SplitPath(image, drive, dir, {}, {});
    snprintf(directory, directory_size, "%s%s", drive, dir);
    CopyBounded(command_line, command_line_size, candidate);
    return pids[i];
  }
  return 0;
}

}  // namespace stackpeek
