// Settling the Java runtime home: the location script, the staging area's
// runtime components, the no-runtime decision and the prompt.
#pragma once

#include "launcher_state.h"

namespace setup {

// getJavaLocation.cmd of the startup location; true when the script exists.
bool RunLocationScript(LauncherState* st);
// 1 runtime placed in the temporary directory, 0 nothing usable, -1 no
// Expanded directory, -2 the copy failed (reported and logged).
int ExpandJavaComponent(LauncherState* st);

enum class RuntimeDecision { kGoOn, kReturnFailure };
// Sets st->copy_runtime, or says how the launcher ends.
RuntimeDecision DecideNoRuntime(LauncherState* st);
// The typed home; false at end of input.
bool AskJavaLocation(const LauncherState& st, std::string* home);

}  // namespace setup
