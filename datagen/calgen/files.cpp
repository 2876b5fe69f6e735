// The file moves of the calendar writer.
#include <windows.h>

#include "lxe.h"

int lxeReplaceFile(const char *from, const char *to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

void lxeRemoveFile(const char *path) { DeleteFileA(path); }

sb8 lxeFileSize(const char *path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
  return (sb8)(((ub8)data.nFileSizeHigh << 32) | data.nFileSizeLow);
}
