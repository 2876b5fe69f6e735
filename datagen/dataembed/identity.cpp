// The identity of a directory the walk enters, so that a link that leads
// back up the tree is not walked again.
#include <windows.h>

#include "dataembed.h"

int dataembedDirectoryId(const char *path, dataembedFileId *id) {
  // Backup semantics open directories too; the open follows links.
  HANDLE h = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION info;
  BOOL ok = GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!ok) return 0;
  id->volume = info.dwVolumeSerialNumber;
  id->index = (ub8)info.nFileIndexHigh << 32 | info.nFileIndexLow;
  return 1;
}
