// Tree copy and delete, file count and the highest version directory.
#pragma once

#include <string>

namespace setup {

// With a destination: copies everything below source into destination
// (created when missing). With nullptr: deletes source and everything below
// it. 0, or -1 when a file cannot be copied or the tree does not fit.
// Reparse points (junctions, symbolic links) are never entered.
int CopyTree(const std::string& source, const std::string* destination);
int CountFiles(const std::string& directory);
// Name of the subdirectory with the highest version, or "0.0.0.0.0".
std::string FindHighestVersionDir(const std::string& directory);
// 1 when candidate is a higher version than current (at most limit fields).
int CompareVersionText(const char* current, const char* candidate, int limit = 5);

}  // namespace setup
