// Small path routines the launcher shares.
#pragma once

#include <string>

namespace setup {

// The one existence test of setup (_access mode 0).
bool PathExists(const std::string& path);
// True when path names a regular file that opens for reading now (not a
// directory, not a device, not one held open without sharing).
bool ReadableFile(const std::string& path);
// The running executable's path as the narrow calls can open it: the long
// path, or its short form where the long one has characters the ANSI code
// page cannot spell; empty when it cannot be read.
std::string ModulePath();
// Drive and directory of the running executable, no trailing backslash
// (except on a drive root, X:\).
// Prints S_ERGOSLST and returns false when the path cannot be read.
bool GetExeDir(std::string* dest);
// Appends a backslash unless path ends in one, then part.
void AppendPathPart(std::string* path, const std::string& part);
std::string PathPlus(std::string path, const std::string& part);
// A drive letter, colon and backslash, or a leading backslash.
bool HasAbsoluteForm(const std::string& path);
// HasAbsoluteForm, longer than one character and none of / * ? < > : | ;
// from its first backslash on.
bool IsValidAbsolutePath(const std::string& path);
// The absolute form of path, resolved now against the current directory
// (a drive-relative path against that drive's); false when path is empty or
// its absolute form is longer than the launcher's texts.
bool MakeAbsolute(const std::string& path, std::string* out);
// True when path says where it is by itself: a drive letter with its root
// (X:\...) or a share (\\server...).
bool IsFullPath(const std::string& path);
// True when the absolute path names the root of a drive or of a network
// share (X:\, \\server\share, either with or without trailing backslashes).
bool IsRootPath(const std::string& path);
// Makes path and its missing parents; true when it is a directory that is
// usable (read, write).
bool EnsureDirectory(const std::string& path);
// Scratch path, else TEMP (or TMP when TEMP is unset or empty), else C:\TEMP;
// without a trailing backslash unless it is a drive root.
std::string GetScratchBase(const std::string& scratch_path);

}  // namespace setup
