// Tree copy and delete, file count and the highest version directory.
#pragma once

#include <string>
#include <vector>

namespace setup {

// Why a copy or delete failed: the path it failed on (UTF-8, as the user
// would type it) and the reason, in English, for the install log.
struct TreeFault {
  std::string path;
  std::string reason;
};

// With a destination: copies everything below source into destination
// (created when missing), what linked directories hold included. With
// nullptr: deletes source and everything below it; a linked directory (the
// root included) is left in place and never entered. A source that does
// not exist (or is no directory) has nothing to copy or delete: 0.
// -1 when a path is empty, the destination lies inside the source, a
// linked directory leads back to one the walk lies below or to one holding
// the destination, a directory found cannot be listed, or a directory or
// file cannot be copied; fault (when given) then says where and why. The
// walk takes the wide calls, so that paths past MAX_PATH and names outside
// the ANSI code page are copied and deleted like any other, and holds any
// number of directories. A file is copied beside its destination and put in
// its place whole: a failed copy leaves the file there before. A cut copy
// that a killed run left beside a destination (held open by nobody) is
// taken over and replaced.
int CopyTree(const std::string& source, const std::string* destination, TreeFault* fault = nullptr);
// Deletes root and everything below it except the files named in keep
// (spelled as root joined with their names); their directories stay.
// -1 when a directory found below root cannot be listed (the rest is
// deleted all the same).
int DeleteTree(const std::string& root, const std::vector<std::string>& keep, TreeFault* fault = nullptr);
// Copies what each directory directly below parent holds into destination,
// as CopyTree does; 0 when parent cannot be listed.
int CopyEachDirectory(const std::string& parent, const std::string& destination, TreeFault* fault = nullptr);
int CountFiles(const std::string& directory);
// Name of the subdirectory with the highest version, or "0.0.0.0.0".
std::string FindHighestVersionDir(const std::string& directory);
// 1 when candidate is a higher version than current (at most limit fields).
int CompareVersionText(const char* current, const char* candidate, int limit = 5);

// The log line for a failed copy or delete.
std::string FaultLine(const TreeFault& fault);

}  // namespace setup
