// The launcher's later steps, each in its own file.
#pragma once

#include "launcher_state.h"

namespace setup {

// Prerequisite checks; may end the process with -1.
void RunSystemPrereqs(LauncherState* st, bool platform_prereqs);
// Bootstrap copy into the temporary installer directory: 0, 10 or 30.
int BootstrapComponents(LauncherState* st);
// The installer's command line, its start, the wait and the clean-up.
int LaunchInstaller(LauncherState* st);

}  // namespace setup
