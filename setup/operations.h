// The restricted-operations rule and the operation chain that picks the
// installer's main class. Pure functions of the launcher state.
#pragma once

#include <string>

#include "launcher_state.h"

namespace setup {

enum class Restricted { kAllowed, kGuiMode, kNotEnabled };
// The rule when RESTRICT_OPTS is T.
Restricted CheckRestricted(const LauncherState& st);

struct OperationChoice {
  std::string main_class;
  bool bootstrap_off = false;      // BOOTSTRAP := F
  bool refused_in_jar = false;
  bool attach_home = false;        // DISTRIBUTION is read again
  bool add_node = false;           // silent mode on
};
OperationChoice ChooseOperation(const LauncherState& st);
// The one-click class when -ONECLICK was given outside a help run; empty
// otherwise. It is the main class of the chain and the installer's class
// element.
std::string OneClickClass(const LauncherState& st);

}  // namespace setup
