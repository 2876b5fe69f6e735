/*
 * Splits a path into drive, directory, name and extension by pointers into it; e.g. "C:\a/b.c.txt"
 * gives "C:", "\a/", "b.c" and ".txt". Only a ':' as the second character makes a drive.
 */
#include "split_path.h"

#include <cstring>

namespace stackpeek {

namespace {

void Put(PathPart part, const char* from, size_t length) {
  // A null or zero-size part is skipped; a longer part is cut to size - 1.
  if (!part.text || part.size == 0) return;
  if (length > part.size - 1) length = part.size - 1;
  memcpy(part.text, from, length);
  part.text[length] = '\0';
}

}  // namespace

void SplitPath(const char* path, PathPart drive, PathPart dir, PathPart fname, PathPart ext) {
  const char* drive_end = path;
  if (path[0] && path[1] == ':') drive_end = path + 2;
  const char* name = drive_end;
  for (const char* q = drive_end; *q; ++q) {
    if (*q == '\\' || *q == '/') name = q + 1;
  }
  const char* end = name + strlen(name);
  const char* dot = strrchr(name, '.');
  const char* name_end = dot ? dot : end;
  Put(drive, path, size_t(drive_end - path));
  Put(dir, drive_end, size_t(name - drive_end));
  Put(fname, name, size_t(name_end - name));
  Put(ext, name_end, size_t(end - name_end));
}

}  // namespace stackpeek
