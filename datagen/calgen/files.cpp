// The file moves of the calendar writer.
#include <windows.h>

#include "lxe.h"

int lxeReplaceFile(const char *from, const char *to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

void lxeRemoveFile(const char *path) { DeleteFileA(path); }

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
