#pragma once

#include <string>
#include <vector>

namespace setup {

// The launcher's main routine: argv is {executable path, command tail}.
int LauncherMain(std::vector<std::string> argv, const std::string& exe_path);

}  // namespace setup
