// The file moves of the calendar writer.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "lxe.h"

int lxeReplaceFile(const char *from, const char *to) {
  return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 1 : 0;
}

void lxeRemoveFile(const char *path) { DeleteFileA(path); }

// 1 when path opens the file that h holds open.
static int same_file(HANDLE h, const char *path) {
  HANDLE other = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return 0;
  BY_HANDLE_FILE_INFORMATION a, b;
  int same = GetFileInformationByHandle(h, &a) && GetFileInformationByHandle(other, &b) &&
             a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
             a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(other);
  return same;
}

// The system's own path of the file h holds open, without the "\\?\"
// prefix; 0 when it cannot be told, or when the path does not name that
// file again (the ANSI call gives "?" for a character the code page
// lacks).
static int final_path(HANDLE h, char *out, size_t out_size) {
  char buf[MAX_PATH + 16];
  DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  if (n == 0 || n >= sizeof buf) return 0;
  if (strncmp(buf, "\\\\?\\UNC\\", 8) == 0) snprintf(out, out_size, "\\\\%s", buf + 8);
  else snprintf(out, out_size, "%s", strncmp(buf, "\\\\?\\", 4) == 0 ? buf + 4 : buf);
  return strlen(out) + 1 < out_size && same_file(h, out);
}

// The one path that every spelling of an existing file gives; a file
// reached through a link gives the path of the file the link leads to.
int lxeCalendarTarget(const char *name, char *out, size_t out_size) {
  snprintf(out, out_size, "%s", name);
  HANDLE h = CreateFileA(name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  char path[MAX_PATH + 16];
  int ok = final_path(h, path, sizeof path);
  CloseHandle(h);
  // The file written beside it needs room for its longer name.
  if (!ok || strlen(path) + LXE_TEMP_ROOM >= out_size) return 0;
  snprintf(out, out_size, "%s", path);
  return 1;
}

// Removes the file a killed compile left under the name of the file
// being written: only a file of that very name (not one a link there
// leads to) that nothing holds open. 1 when it was removed.
static int remove_stale(const char *path) {
  HANDLE h = CreateFileA(path, DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;  // held open, a dangling link, or no file
  char full[MAX_PATH + 16], real[MAX_PATH + 16];
  DWORD n = GetFullPathNameA(path, sizeof full, full, nullptr);
  int own = n > 0 && n < sizeof full && final_path(h, real, sizeof real) && _stricmp(full, real) == 0;
  FILE_DISPOSITION_INFO gone = {TRUE};
  int removed = own && SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
  CloseHandle(h);
  return removed;
}

// The files of killed compiles under the later names <base>.nlb.<k>.tmp,
// as far as such names are taken.
static void remove_stale_after(const char *base, unsigned k) {
  for (; k < 1000; k++) {
    char path[LXE_PATH_SIZE + 32];
    int n = snprintf(path, sizeof path, "%s%s.%u.tmp", base, LXE_CALENDAR_EXT, k);
    if (n < 0 || (size_t)n >= sizeof path || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) return;
    remove_stale(path);
  }
}

// Under Wine a name that is a link reaches the file the link points to,
// wherever that lies: opened for writing it would be emptied, and moved
// or deleted it would be taken from its own directory. The file is
// therefore one made here, under a name that nothing held before; the
// file of a killed compile under that name is removed first.
int lxeCreateTemp(const char *base, char *ext, size_t ext_size, char *path, size_t path_size) {
  for (unsigned k = 0; k < 1000; k++) {
    int n = k == 0 ? snprintf(ext, ext_size, "%s", LXE_CALENDAR_TEMP_EXT)
                   : snprintf(ext, ext_size, "%s.%u%s", LXE_CALENDAR_EXT, k, ".tmp");
    if (n < 0 || (size_t)n >= ext_size) return 0;
    n = snprintf(path, path_size, "%s%s", base, ext);
    if (n < 0 || (size_t)n >= path_size) return 0;
    for (int attempt = 0; attempt < 2; attempt++) {
      HANDLE h = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        remove_stale_after(base, k + 1);
        return 1;
      }
      DWORD e = GetLastError();
      if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS && e != ERROR_ACCESS_DENIED) return 0;
      if (attempt > 0 || !remove_stale(path)) break;
    }
  }
  return 0;
}

sb8 lxeFileSize(const char *path) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return -1;
  return (sb8)(((ub8)data.nFileSizeHigh << 32) | data.nFileSizeLow);
}
