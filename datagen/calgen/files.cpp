// The file moves of the calendar writer.
#include <windows.h>

#include "lxe.h"

int lxeReplaceFile(const char *from, const char *to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

void lxeRemoveFile(const char *path) { DeleteFileA(path); }
