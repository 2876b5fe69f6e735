// LauncherMain, first half: from the catalogues to the bootstrap copy, in
// the order the steps depend on each other.
#include "launcher.h"

#include <windows.h>
#include <direct.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "command_line.h"
#include "console.h"
#include "ini_reader.h"
#include "install_area.h"
#include "install_log.h"
#include "java_location.h"
#include "launch.h"
#include "messages.h"
#include "operations.h"
#include "paths.h"
#include "steps.h"

namespace setup {

namespace {

std::string CurrentTimestamp() {
  time_t now = time(nullptr);
  char buf[1024];
  strftime(buf, sizeof buf, "%Y-%m-%d_%I-%M-%S%p", localtime(&now));
  return buf;
}

void ApplyRestrictedRule(const LauncherState& st) {
  switch (CheckRestricted(st)) {
    case Restricted::kAllowed:
      return;
    case Restricted::kGuiMode:
      printf("GUI Mode is not enabled. Please try silent mode operations. Exiting..\n");
      break;
    case Restricted::kNotEnabled:
      printf("This operation is not enabled. Exiting..\n");
      break;
  }
  fflush(stdout);
  exit(-1);
}

// Step 17: main class, jar-mode refusal, prerequisite-checker checks.
// Returns false when the launcher returns -1.
bool ChooseClassAndCheck(LauncherState* st) {
  OperationChoice c = ChooseOperation(*st);
  st->main_class = c.main_class;
  if (c.bootstrap_off) st->SetParam("BOOTSTRAP", "F");
  if (c.add_node) st->silent = true;
  if (c.attach_home && ReadParamKey(st->param_file, "DISTRIBUTION", "F", KeyForm::kFirstLetter) == "F") {
    st->SetParam("BOOTSTRAP", "F");
  }
  if (st->jar_mode && c.refused_in_jar) {
    ReportMessage(LocalText("S_ERRORINVOKINGFROMCD", {st->last_upper}));
    return false;
  }
  if (st->prereq_checker) {
    if (st->prereq_config_loc.empty()) {
      PrintConsoleText(LocalText("S_ERR_PREREQ_CONFIG_LOC"));
      return false;
    }
    if (!PathExists(st->prereq_config_loc)) {
      PrintConsoleText(LocalText("S_ERR_INVALID_PREREQ_CONFIG_LOC", {st->prereq_config_loc}));
      return false;
    }
    if (!st->jar_mode) st->SetParam("BOOTSTRAP", "F");
  }
  return true;
}

// Step 23. Returns 0 to go on with the launch, or the launcher's result.
int BootstrapStep(LauncherState* st, int size, bool* go_on) {
  *go_on = true;
  if (size < 0 || size > 2047) {
    ReportMessage(LocalText("S_ERBOOTSTRAP_RANGE", {2047}));
    return 0;
  }
  std::string start = st->bootstrap_only
                          ? LocalText("S_BOOTSTRAPONLYMSG") + "  " + LocalText("S_WAITMSG")
                          : LocalText("S_BOOTSTRAPMSG") + " " + AnsiToUtf8(st->temp_dir) + ". " + LocalText("S_WAITMSG");
  PrintConsoleText(start);
  fflush(stdout);
  switch (DecideNoRuntime(st)) {
    case RuntimeDecision::kGoOn: break;
    case RuntimeDecision::kReturnFailure: *go_on = false; return -1;
  }
  if (st->rstartup) Sleep(5000);
  st->runtime_kept = !st->copy_runtime;
  int r = BootstrapComponents(st);
  if (st->shiphome) _chdir(st->startup.c_str());
  if (r == 30) {
    CleanUpAfterFailedBootstrap(*st);
    *go_on = false;
    return -1;
  }
  st->bootstrap_copied = true;
  return 0;
}

// Every path the user gave on the command line, made absolute once, here,
// against the directory the run started in: the launcher changes directory
// (into the startup location, the launcher's directory, the scratch base)
// before it uses them. A relative path means the directory it was typed in.
// False (after S_ERPERDIR) when the temporary directory given is unusable,
// or (after S_ERNO_VALUE) when a startup location is given without a value.
bool ResolveGivenPaths(LauncherState* st) {
  auto resolve = [](std::string* path) {
    if (!path->empty() && !IsFullPath(*path)) MakeAbsolute(*path, path);
  };
  if (st->shiphome || st->rstartup) {
    // No value (an empty script variable) names no place: every path of
    // the installer would be taken from the drive's root.
    std::string v = st->startup_option;
    StripQuotes(&v);
    TrimInPlace(&v);
    if (v.empty()) {
      ReportMessage(LocalText("S_ERNO_VALUE", {st->shiphome ? "-shipHomeLoc" : "-rstartupLoc"}));
      return false;
    }
  }
  if (st->shiphome) {
    StripQuotes(&st->startup_option);
    resolve(&st->startup_option);
    st->startup = st->startup_option;
    std::string d;
    st->launcher_dir = GetExeDir(&d) ? d : st->startup_option;
  } else if (st->rstartup) {
    // Passed on to the installer as it was typed, unless relative.
    std::string v = st->startup_option;
    StripQuotes(&v);
    if (!v.empty() && !IsFullPath(v) && MakeAbsolute(v, &v)) st->startup_option = v;
  }
  // A path given in quotes (as scripts pass "%JAVA_HOME%"): the quotes are
  // no part of it.
  StripQuotes(&st->param_file);
  if (st->java_home_known) StripQuotes(&st->java_home);
  if (st->rscratch) StripQuotes(&st->rscratch_value);
  // The temporary installer directory: every later use takes this one path.
  // A scratch path this run makes is its own, as a directory made below
  // TEMP is: the clean-up may remove it (unless the bootstrap location
  // takes its place).
  bool made = false;
  if (st->rscratch && !TempDirFromSetting(*st, "-rscratchPath", st->rscratch_value, &st->temp_dir, &made)) {
    return false;
  }
  st->temp_dir_created = made && !st->bootstrap_only;
  if (st->bootstrap_only && !TempDirFromSetting(*st, "BOOTSTRAP_LOC", st->bootstrap_loc, &st->bootstrap_loc)) {
    return false;
  }
  if (st->java_home_known) MakeAbsolute(st->java_home, &st->java_home);
  resolve(&st->param_file);
  // A PREREQ_CONFIG_LOCATION or FROM_LOCATION word was made absolute where
  // it was read, before any change of directory as well.
  return true;
}

// The steps from the -bigCluster word to the launch.
int RunLauncher(LauncherState* st, std::vector<std::string> argv, const std::string& exe_path) {
  st->argv = std::move(argv);
  st->exe_path = exe_path;

  for (std::string& element : st->argv) {
    if (element == "-bigCluster") {
      element = "-setCustomNodelist";
      break;
    }
  }
  st->timestamp = CurrentTimestamp();
  if (LoadMessageCatalogues() != 0) return 1;

  ReadValuedOptions(st);
  st->product_label = "Kitsetter";
  ScanSwitches(st);
  SetLogDirOverride(st->log_override);

  if (!st->no_console) {
    SetUpConsole();
    InitConsoleHandle();
  }

  GetExeDir(&st->exe_dir);  // a failure is reported there; step 11 acts on it
  GetStartupDir(st->argv[0], &st->startup);
  st->launcher_dir = st->startup;
  // The time stamp becomes part of directory and file names.
  if (StampTakesWord(st->timestamp)) PrintConsoleText(LocalText("S_TIMESTAMP_WORD", {st->timestamp}));
  if (!StampFitsFileName(st->timestamp)) return RefuseTempDir("DrxInstall" + st->timestamp);
  if (!ResolveGivenPaths(st)) return -1;
  int area = PrepareInstallArea(st);
  if (area == -1) return -1;  // the message is shown; nothing below may use the scratch base

  if (ReadParamKey(st->param_file, "RESTRICT_OPTS", "F", KeyForm::kFirstLetter) == "T") ApplyRestrictedRule(*st);

  st->version_line = "INFO: " + LocalText("S_KST") + " Version " + st->Param("KST_VERSION") + " \n";

  bool script_exists = false;
  if (!st->java_home_known) script_exists = RunLocationScript(st);
  if (!st->shiphome) st->launcher_dir = st->startup;
  if (st->bootstrap_only) st->temp_dir = st->bootstrap_loc;
  if (!st->java_home_known && !script_exists) {
    int r = ExpandJavaComponent(st);
    if (r == -2) return -1;
    if (r == -1) {
      std::string text = BaseText("S_UNARCHIVED_JAVA_COMPONENT_MISSING");
      OpenInstallLog(st->temp_dir, st->timestamp, st->log_base);
      WriteInstallLog(text);
      CloseInstallLog();
      PrintConsoleText(text);
      PrintConsoleText("\n\n");
      exit(1);
    }
    st->java_home_known = r == 1;
  }

  if (!ChooseClassAndCheck(st)) return -1;

  if (!st->help) {
    if (!st->bootstrap_only) PrintConsoleText(LocalText("S_STARTINSTALLERMSG", {st->product_label}));
    std::string platform = ReadParamKey(st->param_file, "PLATFORM_PREREQS", "FALSE");
    RunSystemPrereqs(st, !platform.empty() && platform[0] == 'T');
  }

  if (area == -2) {
    WaitForEnter();
    return -2;
  }
  if (area != 0) return area;

  if (PathExists(st->exe_dir + "\\images")) {
    st->images_dir = st->exe_dir + "\\images";
  } else if (PathExists(st->exe_dir + "\\..\\images")) {
    st->images_dir = st->exe_dir + "\\..\\images";
  }
  fflush(stdout);
  if (PathExists(PathPlus(PathPlus(st->exe_dir, ".."), "jlib"))) {
    st->SetParam("KST_LOCATION", "..");
    st->SetParam("KST_CORE_LOCATION", "..");
  }
  int size = DecimalValue(st->Param("BOOTSTRAP_SIZE"));
  if (!st->Param("BOOTSTRAP").empty() && st->Param("BOOTSTRAP")[0] == 'T') {
    bool go_on = true;
    int r = BootstrapStep(st, size, &go_on);
    if (!go_on) return r;
  }
  return LaunchInstaller(st);
}

}  // namespace

int LauncherMain(std::vector<std::string> argv, const std::string& exe_path) {
  LauncherState state;
  UseOutputMode(&state);
  int result = RunLauncher(&state, std::move(argv), exe_path);
  UseOutputMode(nullptr);
  return result;
}

}  // namespace setup
