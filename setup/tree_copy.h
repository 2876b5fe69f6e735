// Tree copy and delete, file count and the highest version directory.
#pragma once

#include <string>
#include <vector>

namespace setup {

// With a destination: copies everything below source into destination
// (created when missing), what linked directories hold included. With
// nullptr: deletes source and everything below it; a linked directory (the
// root included) is left in place and never entered. 0, or -1 when a path is empty, the
// destination lies inside the source, a linked directory leads back to one
// the walk lies below or to one holding the destination, a file cannot be
// copied or the tree does not fit. A file is copied beside its destination
// and put in its place whole: a failed copy leaves the file there before.
int CopyTree(const std::string& source, const std::string* destination);
// Deletes root and everything below it except the files named in keep
// (spelled as root joined with their names); their directories stay.
int DeleteTree(const std::string& root, const std::vector<std::string>& keep);
int CountFiles(const std::string& directory);
// Name of the subdirectory with the highest version, or "0.0.0.0.0".
std::string FindHighestVersionDir(const std::string& directory);
// 1 when candidate is a higher version than current (at most limit fields).
int CompareVersionText(const char* current, const char* candidate, int limit = 5);

}  // namespace setup
