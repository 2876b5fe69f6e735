// Whether two names, or an open handle and a name, lead to one and the same
// file: the volume serial number and file index first, then a check that
// tells files apart where those are not unique (under Wine every drive that
// maps to a folder reports volume 0 and the file index is the inode, so two
// files on two mounts can share them).
#pragma once

#include <windows.h>

#include <string>

namespace rawcopy {

struct FileId {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
};

bool operator==(const FileId& a, const FileId& b);

// The identity of what the handle is open on; false when it cannot be read.
bool IdOfHandle(HANDLE handle, FileId* id);
// The identity of an existing file or directory; false when the name leads
// to nothing that can be opened.
bool IdOfPath(const std::string& path, FileId* id);

// The system's name for what the handle is open on ("\\?\C:\..." or
// "\\?\UNC\server\share\..."); empty when it cannot be read.
std::string FinalPath(HANDLE handle);

// True when the two open handles lead to the same file.
bool IsSameFile(HANDLE a, HANDLE b);
// True when the handle, open with read access, and the path lead to the same
// file. A path that leads to nothing is a different file.
bool IsSameFile(HANDLE open_file, const std::string& path);
bool IsSameFile(const std::string& a, const std::string& b);

}  // namespace rawcopy
