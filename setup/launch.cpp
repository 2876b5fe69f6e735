// The launch step.
#include "steps.h"

namespace setup {

int LaunchInstaller(LauncherState* st) { return 0; }

}  // namespace setup
