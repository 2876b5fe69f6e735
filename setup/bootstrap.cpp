// Bootstrap copy of the installer components.
#include "steps.h"

namespace setup {

int BootstrapComponents(LauncherState* st) { return 0; }

}  // namespace setup
