// Which file a name or a handle leads to: the system's own name for it,
// whether two names or handles lead to the same file, and whether a
// directory entry is a link to something elsewhere.
#pragma once

#include <windows.h>

#include <string>

namespace common {

struct FileId {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
};
bool operator==(const FileId& a, const FileId& b);
bool operator!=(const FileId& a, const FileId& b);

// The volume serial number and file index of what the handle is open on;
// false when they cannot be read.
bool IdOfHandle(HANDLE handle, FileId* id);

// The system's path for what the handle is open on (GetFinalPathNameByHandleW,
// normalised, with its drive letter), in the ordinary form: "\\?\" taken off,
// "\\?\UNC\server" made "\\server". Empty when it cannot be read, or when
// it does not name that same file again (a file outside every drive, a
// name that leads elsewhere once spelled that way): a caller then keeps the
// name it was given.
std::wstring FinalPath(HANDLE handle);
// FinalPath in the ANSI code page; empty also when it holds a character
// the code page cannot (the ANSI calls could not use it).
std::string FinalPathAnsi(HANDLE handle);

// The system's path for the file or folder a name leads to (any spelling:
// relative, "Z:/", another drive letter, short names, case, a link), or
// the name as given when there is none to be had (FinalPath is empty, or
// the name leads to nothing).
std::wstring SystemName(const std::wstring& name);
std::string SystemName(const std::string& name);

// True when the two handles are open on the same file. Handles opened with
// read or write access give the surest answer (see the .cpp).
bool IsSameFile(HANDLE a, HANDLE b);
// True when the handle and the name (or the two names) lead to the same
// existing file or folder. A name that leads to nothing is a different file.
bool IsSameFile(HANDLE open_file, const std::wstring& name);
bool IsSameFile(HANDLE open_file, const std::string& name);
bool IsSameFile(const std::wstring& a, const std::wstring& b);
bool IsSameFile(const std::string& a, const std::string& b);
// For names held as char* (argv): without these a char* would pass for a
// HANDLE.
bool IsSameFile(const char* a, const char* b);
bool IsSameFile(const wchar_t* a, const wchar_t* b);

// True when the entry `name` of the folder is a link to something
// elsewhere: a directory entry marked as a reparse point, or (a Unix
// symbolic link under Wine, which shows as a plain file) an entry whose
// system path is not that folder's path with that name. Deleting such an
// entry under Wine deletes what it leads to. False when it cannot be told
// (the entry leads to nothing).
bool IsLinkElsewhere(const std::wstring& folder, const std::wstring& name);
bool IsLinkElsewhere(const std::string& folder, const std::string& name);
// The same for a path: its last part in its folder.
bool IsLinkElsewhere(const std::wstring& path);
bool IsLinkElsewhere(const std::string& path);

// The same test for every entry of one folder, as a walk lists them: the
// folder's system path is read once, and the attributes come from the
// listing, so that each entry costs one open.
class FolderLinks {
 public:
  explicit FolderLinks(const std::wstring& folder);
  // attributes: the entry's, as the listing (or GetFileAttributes) gave them.
  bool IsLinkElsewhere(const std::wstring& name, DWORD attributes) const;

 private:
  std::wstring folder_;
  std::wstring folder_final_;  // empty when it could not be read
};

}  // namespace common
