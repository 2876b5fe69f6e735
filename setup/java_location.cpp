#include "java_location.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "ini_reader.h"
#include "install_log.h"
#include "messages.h"
#include "paths.h"
#include "tree_copy.h"

namespace setup {

bool RunLocationScript(LauncherState* st) {
  std::string script = st->startup + "\\getJavaLocation.cmd";
  if (!PathExists(script)) return false;
  // The path goes through the command interpreter: quote it, and leave a
  // path alone that quoting cannot make safe.
  if (script.find_first_of("\"%") != std::string::npos) return true;
  std::string command = "\"\"" + script + "\"\"";
  FILE* out = _popen(command.c_str(), "r");
  if (!out) return true;
  char line[1024];
  if (fgets(line, sizeof line, out)) {
    size_t n = strlen(line);
    if (n > 0 && line[n - 1] == '\n') line[--n] = 0;
    // An empty line names the startup location, the current directory
    // now, and a relative line a place from there: the runtime is kept by
    // absolute path, since the installer starts after a change of directory.
    std::string home = line;
    // A script that echoes "%JAVA_HOME%" in quotes, or a blank before its
    // line end: neither the quotes nor the blanks are part of the path.
    TrimInPlace(&home);
    StripQuotes(&home);
    TrimInPlace(&home);
    std::string candidate = home.empty() ? std::string("bin") : PathPlus(home, "bin");
    candidate += (st->silent && !st->no_console) ? "\\java.exe" : "\\javaw.exe";
    if (PathExists(candidate) && (IsFullPath(home) || MakeAbsolute(home.empty() ? "." : home, &home))) {
      st->java_home = home;
      st->java_home_known = true;
    }
  }
  _pclose(out);
  return true;
}

int ExpandJavaComponent(LauncherState* st) {
  std::string target = st->temp_dir;
  std::string suffix;
  bool jre_mark = false;
  std::string component;
  if (PathExists(st->java_home)) {
    component = st->java_home;
    suffix = "jre";
  } else {
    std::string stage = st->startup + "\\..\\stage\\Components";
    if (!PathExists(stage)) stage = st->startup + "\\..\\..\\stage\\Components";
    if (PathExists(stage + "\\drovix.jdk")) {
      component = stage + "\\drovix.jdk";
      AppendPathPart(&target, "jdk");
    } else if (PathExists(stage + "\\drovix.jre")) {
      component = stage + "\\drovix.jre";
      AppendPathPart(&target, "bin");
      jre_mark = true;
    } else {
      component = stage + "\\drovix.swd.jre";
      suffix = "jre";
    }
    if (PathExists(component)) {
      component += "\\" + FindHighestVersionDir(component) + "\\1/DataFiles";
    }
  }
  std::string expanded = component + "\\Expanded";
  if (!PathExists(expanded)) return -1;
  TreeFault fault;
  if (CopyEachDirectory(expanded, target, &fault) != 0) {
    // The installer would start on a runtime with parts missing.
    OpenInstallLog(st->temp_dir, st->timestamp, st->log_base);
    WriteInstallLog(BaseText("S_ERBOOTSTRAP_COPY", {expanded, target}));
    WriteInstallLog(FaultLine(fault));
    CloseInstallLog();
    ReportMessage(LocalText("S_ERBOOTSTRAP_COPY", {expanded, target}));
    return -2;
  }
  if (jre_mark) target = st->temp_dir;
  AppendPathPart(&target, suffix);
  if (!PathExists(target)) return 0;
  st->java_home = target;
  st->java_from_stage = true;
  return 1;
}

bool AskJavaLocation(const LauncherState& st, std::string* home) {
  bool jdk_only = st.Param("USEJDKONLY") == "TRUE";
  bool jre_only = st.Param("USEJREONLY") == "TRUE";
  PrintConsoleText("\n");
  std::string prompt = LocalText(jdk_only ? "S_SPECIFY_JDK_ONLY_LOCATION"
                                          : jre_only ? "S_SPECIFY_JRE_ONLY_LOCATION" : "S_SPECIFY_JRE_LOCATION");
  for (;;) {
    PrintConsoleText(prompt);
    fflush(stdout);
    char line[1024];
    if (!fgets(line, sizeof line, stdin)) return false;
    std::string answer = line;
    TrimInPlace(&answer);
    // A path pasted in quotes (Explorer's "Copy as path").
    StripQuotes(&answer);
    TrimInPlace(&answer);
    // A relative answer is kept by absolute path, from where it was found:
    // the installer starts after a change of directory.
    if (!answer.empty() && PathExists(PathPlus(PathPlus(answer, "bin"), "java.exe")) &&
        (IsFullPath(answer) || MakeAbsolute(answer, &answer))) {
      *home = answer;
      return true;
    }
    PrintConsoleText("\n");
    prompt = LocalText(jre_only ? "S_SPECIFY_VALID_JRE_ONLY_LOCATION"
                                : jdk_only ? "S_SPECIFY_VALID_JDK_ONLY_LOCATION" : "S_SPECIFY_VALID_JRE_LOCATION");
  }
}

RuntimeDecision DecideNoRuntime(LauncherState* st) {
  if (st->java_home_known) {
    st->copy_runtime = false;
    return RuntimeDecision::kGoOn;
  }
  if (!st->java_home.empty() || !st->scratch_jre_dir.empty()) {
    st->copy_runtime = true;
    return RuntimeDecision::kGoOn;
  }
  if (st->no_console) {
    ReportMessage(LocalText("S_JRELOC_ERROR_NOCONSOLE_WIN"));
    return RuntimeDecision::kReturnFailure;
  }
  if (st->bootstrap_only) {
    st->copy_runtime = true;
    return RuntimeDecision::kGoOn;
  }
  if (st->Param("DISABLE_JRE_PROMPT") == "TRUE") {
    OpenInstallLog(st->temp_dir, st->timestamp, st->log_base);
    WriteInstallLog(BaseText("S_JRELOC_ERROR_NOCONSOLE_WIN"));
    CloseInstallLog();
    PrintConsoleText("\n\n");
    PrintConsoleText(LocalText("S_JRELOC_ERROR_NOCONSOLE_WIN"));
    // Nothing was started: that is a failure, not a success.
    return RuntimeDecision::kReturnFailure;
  }
  std::string home;
  if (!AskJavaLocation(*st, &home)) {
    PrintConsoleText("\n");
    ReportMessage(LocalText("S_JRELOC_ERROR_NOCONSOLE_WIN"));
    return RuntimeDecision::kReturnFailure;
  }
  st->java_home = home;
  st->copy_runtime = false;
  return RuntimeDecision::kGoOn;
}

}  // namespace setup
