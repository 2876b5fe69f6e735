#include "device_name.h"

#include <windows.h>

#include <cstring>

namespace rawcopy {

namespace {

constexpr size_t kPatternBuffer = 257;
constexpr DWORD kVolumeNameBuffer = 128;
const char kDevicePrefix[] = "\\\\.\\";
const char kPhysicalDrivePrefix[] = "\\\\.\\PHYSICALDRIVE";

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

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
  HANDLE search = FindFirstFileA(pattern.c_str(), &data);
  if (search != INVALID_HANDLE_VALUE) {
    FindClose(search);
    return false;
  }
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

bool IsDeviceName(std::string& name) {
  if (name.size() == 6 && StartsWith(name, kDevicePrefix) && name[5] == ':') return true;
  if (!name.empty()) CharUpperBuffA(&name[0], static_cast<DWORD>(name.size()));
  if (StartsWith(name, kPhysicalDrivePrefix) || StartsWith(name, kDevicePrefix)) return true;
  return MountPointVolumeName(name, nullptr);
}

}  // namespace rawcopy
