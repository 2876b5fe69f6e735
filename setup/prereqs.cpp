// System prerequisite checks.
#include <cstdio>
#include <cstdlib>

#include "install_log.h"
#include "messages.h"
#include "steps.h"

namespace setup {

void RunSystemPrereqs(LauncherState* st, bool platform_prereqs) {
  OpenInstallLog(st->temp_dir, st->timestamp, st->log_base);
  if (st->execute_prereqs) {
    Show("S_EXIT_MSG", {InstallLogPath()});
    CloseInstallLog();
    if (!st->silent && !st->no_console) {
      PrintConsoleText(LocalText("S_EXIT_CONTINUE"));
      fflush(stdout);
      getchar();
    }
    exit(-1);
  }
  ShowLiteral("\n");
  CloseInstallLog();
}

}  // namespace setup
