// The file moves of the calendar writer.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "lxe.h"

int lxeReplaceFile(const char *from, const char *to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

void lxeRemoveFile(const char *path) { DeleteFileA(path); }

// The one path that every spelling of an existing file gives; a file
// reached through a link gives the path of the file the link leads to.
int lxeCalendarTarget(const char *name, char *out, size_t out_size) {
  snprintf(out, out_size, "%s", name);
  HANDLE h = CreateFileA(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  char buf[MAX_PATH + 16];
  DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  CloseHandle(h);
  if (n == 0 || n >= sizeof buf) return 0;
  char path[MAX_PATH + 16];
  if (strncmp(buf, "\\\\?\\UNC\\", 8) == 0) snprintf(path, sizeof path, "\\\\%s", buf + 8);
  else snprintf(path, sizeof path, "%s", strncmp(buf, "\\\\?\\", 4) == 0 ? buf + 4 : buf);
  // The file written beside it needs room for its longer name.
  if (strlen(path) + LXE_TEMP_ROOM >= out_size) return 0;
  snprintf(out, out_size, "%s", path);
  return 1;
}

// Under Wine a name that is a link reaches the file the link points to,
// wherever that lies: opened for writing it would be emptied, and moved
// or deleted it would be taken from its own directory. The file is
// therefore one made here, under a name that nothing held before.
int lxeCreateTemp(const char *base, char *ext, size_t ext_size, char *path, size_t path_size) {
  for (unsigned k = 0; k < 1000; k++) {
    int n = k == 0 ? snprintf(ext, ext_size, "%s", LXE_CALENDAR_TEMP_EXT)
                   : snprintf(ext, ext_size, "%s.%u%s", LXE_CALENDAR_EXT, k, ".tmp");
    if (n < 0 || (size_t)n >= ext_size) return 0;
    n = snprintf(path, path_size, "%s%s", base, ext);
    if (n < 0 || (size_t)n >= path_size) return 0;
    HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return 1;
    }
    DWORD e = GetLastError();
    if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS && e != ERROR_ACCESS_DENIED) return 0;
  }
  return 0;
}

sb8 lxeFileSize(const char *path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
  return (sb8)(((ub8)data.nFileSizeHigh << 32) | data.nFileSizeLow);
}
