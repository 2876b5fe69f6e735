// The temporary installer directory, the parameter file and its section
// Drovix.
#pragma once

#include <string>

#include "launcher_state.h"

namespace setup {

enum class KeyForm { kWhole, kFirstLetter };

// Key name of section Drovix; an empty or missing value gives def.
std::string ReadParamKey(const std::string& param_file, const char* name, const std::string& def,
                         KeyForm form = KeyForm::kWhole);

// 0 done, -1 no usable temporary directory (or no executable path), -2 no
// parameter file.
int PrepareInstallArea(LauncherState* st);

// S_ERPERDIR with dir on the console or in a box, and in an open install
// log; returns -1.
int RefuseTempDir(const std::string& dir);
// *dir := value made absolute against the current directory; false (after
// S_ERPERDIR) when value is empty, cannot be made absolute, names the root
// of a drive or share, or is no directory that can be made and used.
// *made (when given) says whether this call made the directory.
bool AbsoluteTempDir(const std::string& value, std::string* dir, bool* made = nullptr);

// AbsoluteTempDir for the value of setting (a command-line option or word);
// an empty value is also logged, naming the setting.
bool TempDirFromSetting(const LauncherState& st, const char* setting, const std::string& value, std::string* dir,
                        bool* made = nullptr);

// Makes dir fresh (fails when it exists), for Administrators, SYSTEM and
// the current user only.
bool CreatePrivateDirectory(const std::string& dir);

}  // namespace setup
