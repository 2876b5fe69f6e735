// Device names: "\\.\X:", "\\.\PHYSICALDRIVEn", any other "\\.\" name, and
// a folder on which an unrecognised volume is mounted.
#pragma once

#include <string>

namespace rawcopy {

// Upper-cases name in place unless it is the six-character "\\.\x:" form;
// every later use of the name sees the upper-cased text. A name that is a
// device for being a mount point gives its volume name in mount_volume.
bool IsDeviceName(std::string& name, std::string* mount_volume = nullptr);

// True when name is an existing directory whose listing cannot be opened
// because the volume mounted there is not recognised. With volume given,
// it receives the volume name without its trailing backslash.
bool MountPointVolumeName(const std::string& name, std::string* volume);

// The decision itself, for a directory whose listing failed with error.
bool IsUnrecognisedVolumeError(unsigned long error);

bool IsPhysicalDriveName(const std::string& upper_name);

}  // namespace rawcopy
