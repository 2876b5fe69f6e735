#include "device_name.h"

#include <windows.h>

#include <climits>
#include <cstring>

#include "common/handle.h"
namespace rawcopy {

namespace {

constexpr size_t kPatternBuffer = 257;
constexpr DWORD kVolumeNameBuffer = 128;
const char kDevicePrefix[] = "\\\\.\\";
const char kPhysicalDrivePrefix[] = "\\\\.\\PHYSICALDRIVE";

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

// Upper case as the character functions give it (no locale's own rules),
// through kernel32 alone: the window library is not worth loading for it.
void UpperCaseInPlace(std::string& name) {
  if (name.empty() || name.size() > INT_MAX) return;
  std::string upper(name.size(), '\0');
  int n = static_cast<int>(name.size());
  if (LCMapStringA(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.data(), n, &upper[0], n) == n) name = upper;
}

}  // namespace

bool IsUnrecognisedVolumeError(unsigned long error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_UNRECOGNIZED_VOLUME;
}

bool IsPhysicalDriveName(const std::string& upper_name) { return StartsWith(upper_name, kPhysicalDrivePrefix); }

bool MountPointVolumeName(const std::string& name, std::string* volume) {
  // The name, a backslash and an asterisk must fit the pattern buffer.
  if (name.size() + 2 >= kPatternBuffer) return false;
  DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
  std::string pattern = name;
  if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA data;
  common::FindHandle search(FindFirstFileA(pattern.c_str(), &data));
  if (search.valid()) return false;
  if (!IsUnrecognisedVolumeError(GetLastError())) return false;
  if (volume != nullptr) {
    pattern.pop_back();
    char buf[kVolumeNameBuffer];
    if (!GetVolumeNameForVolumeMountPointA(pattern.c_str(), buf, kVolumeNameBuffer)) return false;
    buf[kVolumeNameBuffer - 1] = '\0';
    std::string v = buf;
    if (!v.empty()) v.pop_back();
    *volume = v;
  }
  return true;
}

bool IsDeviceName(std::string& name, std::string* mount_volume) {
  if (name.size() == 6 && StartsWith(name, kDevicePrefix) && name[5] == ':') return true;
  // The folder is looked up by the name as given: the same folder, found
  // without reading through every folder on its path for another case.
  const std::string as_given = name;
  UpperCaseInPlace(name);
  if (StartsWith(name, kPhysicalDrivePrefix) || StartsWith(name, kDevicePrefix)) return true;
  return MountPointVolumeName(as_given, mount_volume);
}

}  // namespace rawcopy
