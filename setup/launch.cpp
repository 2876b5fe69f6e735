// The launch step: from the version line in the install log to the
// installer's exit code.
#include "launch.h"

#include <windows.h>
#include <direct.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command_line.h"
#include "install_area.h"
#include "install_log.h"
#include "messages.h"
#include "operations.h"
#include "paths.h"
#include "steps.h"
#include "tree_copy.h"
#include "common/ansi_names.h"
#include "common/handle.h"

namespace setup {

std::string QuoteValue(const std::string& value) {
  std::string out;
  size_t backslashes = 0;
  for (char c : value) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  out.append(backslashes * 2, '\\');
  return out;
}

std::string Quoted(const std::string& value) { return "\"" + QuoteValue(value) + "\""; }

std::vector<std::string> Words(const std::string& text) { return SplitPieces(text, ' '); }

namespace {

// Only the first letter counts, so "T", "TRUE" and "True" all select bootstrap.
bool BootstrapIsT(const LauncherState& st) {
  const std::string& b = st.Param("BOOTSTRAP");
  return !b.empty() && b[0] == 'T';
}


// Lists every non-directory file in base\ext\jlib, each with a leading ';', and adds one ';' at
// the end; value is only tested for being non-empty. With a.jar and b.jar this gives
// ";dir\a.jar;dir\b.jar;". An empty value or a missing directory gives "".
std::string ListExtJars(const std::string& base, const std::string& value) {
  if (value.empty()) return "";
  std::string dir = base + "\\ext\\jlib\\";
  WIN32_FIND_DATAA fd;
  common::FindHandle find(FindFirstFileA((dir + "*.*").c_str(), &fd));
  if (!find) return "";
  std::string out;
  do {
    // A continue inside do-while still reaches the condition, so FindNextFileA advances past
    // skipped entries.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    // A name the code page cannot spell would put a wildcard on the class
    // path: it is reported and left out.
    if (common::IsLostName(fd.cFileName)) {
      WriteInstallLog("WARNING: " + dir + fd.cFileName + " has a name outside the ANSI code page; not on the class path.\n");
      continue;
    }
    out += ";" + dir + fd.cFileName;
  } while (FindNextFileA(find.get(), &fd));
  return out + ";";
}

// Reads straight from the parameter file's Drovix section rather than through st.Param; a missing
// key gives "", and a value is cut at 1023 characters.
std::string ReadKey(const LauncherState& st, const char* key) {
  char buf[1024] = {0};
  GetPrivateProfileStringA("Drovix", key, "", buf, sizeof buf, st.param_file.c_str());
  return buf;
}

// Always waits unless BOOTSTRAP starts with T. In that case it waits only when WAIT_FOR_COMPLETION
// starts with T, when the command line asked to wait, or for the cleanup and save-inventory
// operations.
bool WaitFlag(const LauncherState& st) {
  if (!BootstrapIsT(st)) return true;
  const std::string& w = st.Param("WAIT_FOR_COMPLETION");
  return (!w.empty() && w[0] == 'T') || st.wait_for_completion || st.op_cleanup || st.op_save_inventory;
}

}  // namespace

// An empty java home gives the relative "bin\java(w).exe", which resolves against whatever the
// current directory is when it is checked or started. java.exe is chosen for the modes that need a
// console.
std::string JavaExePath(const LauncherState& st) {
  std::string bin = st.java_home;
  if (bin.empty()) {
    bin = "bin";
  } else {
    AppendPathPart(&bin, "bin");
  }
  bool console = st.op_cleanup || st.debug || st.op_save_inventory || st.memory || (st.silent && !st.no_console);
  return bin + "\\" + (console ? "java.exe" : "javaw.exe");
}

// Order: the temp directory, ext jars, core jars, mendkit jars, mendkitutil and DrxCheckPoint, the
// installer jars, the ADDTO_CLASSPATH pieces, and then the last installer jars. The whole list is
// quoted as one element.
std::string BuildClasspath(const LauncherState& st) {
  const std::string& s = st.temp_dir;
  std::string core = st.Param("KST_CORE_LOCATION") + "\\jlib";
  std::string inst = st.Param("KST_LOCATION") + "\\jlib";
  std::string mend = st.Param("MENDKIT_LOCATION") + "\\jlib";
  std::string added;
  // Each piece is taken relative to the temp directory: "a;b" gives "s\a;s\b;".
  for (const std::string& piece : SplitPieces(st.Param("ADDTO_CLASSPATH"), ';')) {
    added += s + "\\" + piece + ";";
  }
  // BOOTSTRAP exactly "F" always lists the inventory scripts' ext jars, since the "listed" text
  // only makes the value non-empty. Otherwise the temp directory's ext jars are listed only when
  // EXT_JLIB is non-empty.
  std::string ext = st.Param("BOOTSTRAP") == "F"
                        ? ListExtJars(st.startup + "\\..\\..\\inventory\\Scripts", "listed")
                        : ListExtJars(s, st.Param("EXT_JLIB"));
  static const char* const kCore1[] = {"DrxInstaller.jar", "kst.jar", "quickinst.jar", "xmlreaderv2.jar",
                                       "common.jar", "DrxInstallerNet.jar", "admCfg.jar", "admcfgutl.jar",
                                       "DrxPrereq.jar", "jsch.jar", "rshell.jar", "remoteops.jar",
                                       "webclient.jar"};
  static const char* const kMend[] = {"DrxSuiteInstaller.jar", "mendkit.jar", "mendkitactions.jar",
                                      "mendkitprereq.jar"};
  static const char* const kInst1[] = {"SetupImages.jar", "SetupHelp.jar", "SetupHelp_de.jar", "SetupHelp_es.jar",
                                       "SetupHelp_fr.jar", "SetupHelp_it.jar", "SetupHelp_ja.jar",
                                       "SetupHelp_ko.jar", "SetupHelp_pt_BR.jar", "SetupHelp_zh_CN.jar",
                                       "SetupHelp_zh_TW.jar", "drovix_ice.jar", "helpcommon.jar", "helpview.jar",
                                       "uikit3.jar", "uikit3-access.jar", "uiaccess.jar"};
  static const char* const kInst2[] = {"juikit4.jar", "drxi18n-collation.jar", "drxi18n-mapping.jar",
                                       "jextras.jar", "xmlcore.jar", "ctlsvc.jar", "ctlsvcqsv.jar"};
  std::string first = s + ";" + ext + ";";
  for (const char* j : kCore1) first += core + "\\" + j + ";";
  for (const char* j : kMend) first += mend + "\\" + j + ";";
  first += core + "\\mendkitutil.jar;";
  // The check-point jar lives with the core jars, never on a bare name.
  first += core + "\\DrxCheckPoint.jar";
  std::string cp = first + ";";
  for (const char* j : kInst1) cp += inst + "\\" + j + ";";
  // The added list takes the slot before the last jars; no drive-root entry.
  cp += added;
  // The separator comes before every jar but the first, so the class path ends without ';'.
  for (size_t i = 0; i < sizeof kInst2 / sizeof kInst2[0]; ++i) cp += (i ? ";" : "") + inst + "\\" + kInst2[i];
  return Quoted(cp);
}

// Element 0 is the quoted java executable. The JVM properties, options and class path follow, then
// the main class, the installer's own options and the pass-through arguments. Elements are later
// joined with spaces, so a trailing space inside one only adds blanks. It also changes st: startup
// when -rstartupLoc was given, and silent for add-node.
std::vector<std::string> BuildInstallerElements(LauncherState* st) {
  std::vector<std::string> el;
  const std::string& s = st->temp_dir;
  bool bootstrap_t = BootstrapIsT(*st);
  std::string exe = JavaExePath(*st);
  std::string libdir = st->Param("KST_CORE_LOCATION") + "\\lib\\win64";
  // The -rstartupLoc value replaces startup before startup_location and the SOURCE resolution
  // below use it.
  if (st->rstartup) {
    std::string v = st->startup_option;
    StripQuotes(&v);
    st->startup = v;
  }
  el.push_back(Quoted(exe) + " ");
  if (!st->Param("JRE_OSDPARAM").empty()) el.push_back(st->Param("JRE_OSDPARAM"));
  el.push_back("-Ddrovix.installer.library_loc=" + Quoted(libdir));
  std::string kst_loc;
  if (bootstrap_t) {
    kst_loc = s + "\\kst";
  } else {
    const std::string& core = st->Param("KST_CORE_LOCATION");
    std::string exe_dir;
    GetExeDir(&exe_dir);
    // A relative core location is resolved against the executable's directory, not the current
    // one.
    kst_loc = HasAbsoluteForm(core) ? core : exe_dir + "\\" + core;
  }
  el.push_back("-Ddrovix.installer.kst_loc=" + Quoted(kst_loc));
  el.push_back(std::string("-Ddrovix.installer.bootstrap=") + (bootstrap_t ? "TRUE" : "FALSE"));
  el.push_back("-Ddrovix.installer.startup_location=" + Quoted(st->startup));
  el.push_back("-Ddrovix.installer.jre_loc=" + Quoted(st->jar_mode ? st->java_home : "..\\..\\jdk\\jre"));
  if (st->runtime_kept && !st->java_from_stage) el.push_back("-Ddrovix.installer.extjre=\"true\" ");
  if (st->Param("COPY_THREADS") != "0") el.push_back("-Ddrovix.installer.copythreads=" + st->Param("COPY_THREADS") + " ");
  el.push_back("-Ddrovix.installer.exec_location=" + Quoted(st->exe_path) + " ");
  el.push_back("-Ddrovix.installer.nlsEnabled=" + Quoted(st->Param("NLS_ENABLED")) + " ");
  el.push_back("-Ddrovix.installer.prereqConfigLoc=" + Quoted(st->prereq_config_loc) + " ");
  // An empty element adds one more blank when joined, and still counts in the debug total.
  el.push_back("");
  // Parameter-file memory and boot options are split on spaces into separate elements, and each
  // set is skipped when its flag (mx_flag, bootclasspath_flag) is set.
  if (!st->Param("JRE_MEMORY_OPTIONS").empty() && !st->mx_flag) {
    for (const std::string& w : Words(st->Param("JRE_MEMORY_OPTIONS"))) el.push_back(w);
  }
  if (!st->jvm_options.empty()) {
    for (const std::string& w : Words(st->jvm_options)) el.push_back(w);
  }
  if (st->has_j_text) {
    std::string j;
    const std::string& t = st->j_text;
    // Each "-J-" becomes "-", so "-J-Xmx512m -J-Dx=1" gives "-Xmx512m -Dx=1", kept as one element.
    for (size_t i = 0; i < t.size();) {
      if (t.compare(i, 3, "-J-") == 0) {
        j += '-';
        i += 3;
      } else {
        j += t[i++];
      }
    }
    el.push_back(j);
  }
  if (!st->Param("JRE_BOOT_OPTIONS").empty() && !st->bootclasspath_flag) {
    for (const std::string& w : Words(st->Param("JRE_BOOT_OPTIONS"))) el.push_back(w);
  }
  if (st->memory) el.push_back("-verbose:gc");
  el.push_back("-cp");
  el.push_back(BuildClasspath(*st));
  // Counts the elements from the executable through the class path value, the prefix that is
  // repeated for one-click.
  size_t through_classpath = el.size();
  std::string one_click = OneClickClass(*st);
  el.push_back(one_click.empty() ? st->main_class : one_click);
  // One-click without silent: after the first class come a whole second java command ending in
  // KiicInstaller, all on the same command line, so the first class receives it as arguments ahead
  // of -scratchPath.
  if (st->op_oneclick && !st->silent) {
    for (size_t i = 0; i < through_classpath; ++i) el.push_back(el[i]);
    el.push_back("drovix.admkit.kii.kiic.KiicInstaller");
  }
  el.push_back("-scratchPath");
  el.push_back(Quoted(s) + " ");
  bool has_source_loc = false;
  // argv[0] is skipped. A -sourceLoc on the command line reaches the installer through the copy
  // below, and SOURCE is then not added.
  for (size_t i = 1; i < st->argv.size(); ++i) has_source_loc |= st->argv[i] == "-sourceLoc";
  const std::string& source = st->Param("SOURCE");
  if (!has_source_loc && !source.empty()) {
    std::string src;
    if (source.size() > 7 && _strnicmp(source.c_str(), "http://", 7) == 0) {
      src = source;
    } else if (HasAbsoluteForm(source)) {
      src = source;
    } else {
      src = PathPlus(st->startup, source);
    }
    el.push_back("-sourceLoc");
    el.push_back(Quoted(src) + " ");
  }
  el.push_back("-sourceType");
  el.push_back("network");
  el.push_back("-timestamp");
  el.push_back(st->timestamp);
  // Setting st->silent here also makes a later start failure print to the console instead of
  // showing a box.
  if (st->op_add_node) {
    el.push_back("-silent");
    st->silent = true;
  }
  // The four r-options and -shipHomeLoc are dropped along with their value; -nobootStrap is
  // dropped alone. A trailing option with no value just ends the loop.
  for (size_t i = 1; i < st->argv.size(); ++i) {
    const std::string& a = st->argv[i];
    if (a == "-rstartupLoc" || a == "-rscratchPath" || a == "-rtimestamp" || a == "-shipHomeLoc") {
      ++i;
      continue;
    }
    if (a == "-nobootStrap") continue;
    el.push_back(a);
  }
  return el;
}

// Every element, the last included, is followed by a space.
std::string JoinElements(const std::vector<std::string>& elements) {
  std::string cmd;
  for (const std::string& e : elements) cmd += e + " ";
  return cmd;
}

// Returns 1 only when subkey opens with full access, a value can be written there and a subkey
// created under it; otherwise it returns 0. Nothing that existed before is changed or removed.
int CheckRegistryWriteAccess(void* root, const char* subkey) {
  // The key's name is shared: its creation disposition says whose it is.
  static const char kName[] = "drovix_kst_tmp";
  // A value has no such disposition: each test writes a value of a name of
  // its own, so that another run at the same time never takes this run's
  // value for one that was there before (or deletes it under it).
  static volatile LONG calls = 0;
  // For example drovix_kst_tmp_1234_5678_1: process, thread and a per-process count.
  const std::string value_name = std::string(kName) + "_" + std::to_string(GetCurrentProcessId()) + "_" +
                                 std::to_string(GetCurrentThreadId()) + "_" +
                                 std::to_string(InterlockedIncrement(&calls));
  common::RegKey owned_key;
  if (RegOpenKeyExA(static_cast<HKEY>(root), subkey, 0, KEY_ALL_ACCESS, owned_key.receive()) != ERROR_SUCCESS) return 0;
  HKEY key = owned_key.get();
  // A value of that name that was there before is written back unchanged
  // and kept; only this run's own value is deleted.
  DWORD type = 0, size = 0;
  // Null data with a size pointer asks only whether the value exists and how large it is.
  bool value_existed = RegQueryValueExA(key, value_name.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  std::vector<BYTE> data;
  LONG rc;
  if (value_existed) {
    data.resize(size ? size : 1);
    rc = RegQueryValueExA(key, value_name.c_str(), nullptr, &type, data.data(), &size);
    // Writing the same bytes back tests write access without changing the value.
    if (rc == ERROR_SUCCESS) rc = RegSetValueExA(key, value_name.c_str(), 0, type, data.data(), size);
  } else {
    static const char kData[] = "temp value";
    rc = RegSetValueExA(key, value_name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(kData), sizeof kData);
  }
  if (rc != ERROR_SUCCESS) return 0;
  if (!value_existed) RegDeleteValueA(key, value_name.c_str());
  common::RegKey sub;
  DWORD disposition = 0;
  char cls[] = "temp key";
  if (RegCreateKeyExA(key, kName, 0, cls, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, sub.receive(),
                      &disposition) != ERROR_SUCCESS) {
    return 0;
  }
  // The subkey's handle closes before the key is deleted.
  sub.reset();
  // Only a key this call created is deleted; REG_OPENED_EXISTING_KEY means it was already there
  // and it is left alone.
  if (disposition == REG_CREATED_NEW_KEY) RegDeleteKeyA(key, kName);
  return 1;
}

// Waits for the process to end while dispatching messages sent to this thread, so senders to its
// windows are not blocked meanwhile. A WM_QUIT stops only that round of dispatching, and the wait
// goes on.
void PumpWait(void* process_handle) {
  HANDLE process = static_cast<HANDLE>(process_handle);
  for (;;) {
    DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_SENDMESSAGE);
    if (r == WAIT_OBJECT_0) return;
    if (r == WAIT_OBJECT_0 + 1) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      continue;
    }
    if (r == WAIT_FAILED) {
      // No spinning: wait plainly, then read whatever exit code there is.
      WaitForSingleObject(process, INFINITE);
      return;
    }
  }
}

// On failure, *code gets the system error and false is returned. Otherwise it gets the exit code,
// which for a child still running (no wait) is STILL_ACTIVE. Handles are inherited, and started
// runs after creation and before any wait.
bool StartChild(const char* application, const std::string& command_line, unsigned short show, bool wait,
                unsigned long* code, const std::function<void()>& started) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = show;
  PROCESS_INFORMATION pi{};
  // CreateProcessA may write into the command line, so it gets a writable, null-terminated copy.
  std::vector<char> buf(command_line.begin(), command_line.end());
  buf.push_back('\0');
  if (!CreateProcessA(application, buf.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP, nullptr, nullptr,
                      &si, &pi)) {
    *code = GetLastError();
    return false;
  }
  common::ProcessHandles child(pi);
  if (started) started();
  child.thread.reset();
  if (wait) PumpWait(child.process.get());
  DWORD c = 0;
  *code = GetExitCodeProcess(child.process.get(), &c) ? c : GetLastError();
  return true;
}

namespace {

void ReportKind(const char* id) {
  WriteInstallLog(BaseText(id));
  PrintConsoleText("\n\n");
  PrintConsoleText(LocalText(id));
}

// A home with lib\rt.jar or lib\core.jar counts as a JRE. USEJDKONLY rejects such a home and
// USEJREONLY requires one; each rejection is reported and logged, then returns -1. With neither
// flag set, the result is 0.
int CheckJreKind(const LauncherState& st) {
  bool jre_only = st.Param("USEJREONLY") == "TRUE";
  bool jdk_only = st.Param("USEJDKONLY") == "TRUE";
  if (!jre_only && !jdk_only) return 0;
  bool jre_home = PathExists(PathPlus(PathPlus(st.java_home, "lib"), "rt.jar")) ||
                  PathExists(PathPlus(PathPlus(st.java_home, "lib"), "core.jar"));
  if (jdk_only && jre_home) {
    ReportKind("S_INVALID_JDK_HOME");
    return -1;
  }
  if (jre_only && !jre_home) {
    ReportKind("S_INVALID_JRE_HOME");
    return -1;
  }
  return 0;
}

// Changes this process's environment, which the child inherits because StartChild passes no
// environment of its own.
void SetPath(const std::string& value) { _putenv(("PATH=" + value).c_str()); }

// Example: PATH "C:\w" with a prepended "s\ext\lib" gives "s\ext\lib;C:\w;". With no PATH at all,
// the new part alone is set.
void AddToPath(const std::string& dir, const std::string& sub, bool prepend) {
  std::string add = dir.empty() ? sub : dir + "\\" + sub;
  const char* old = getenv("PATH");
  if (!old) {
    SetPath(add);
  } else if (prepend) {
    SetPath(add + ";" + old + ";");
  } else {
    SetPath(std::string(old) + ";" + add + ";");
  }
}

// Keeps value from its first "ext" on: "..\ext\lib" gives base\ext\lib. A value without "ext" adds
// nothing.
void PrependExtToPath(const std::string& base, const std::string& value) {
  size_t at = value.find("ext");
  if (at == std::string::npos) return;
  AddToPath(base, value.substr(at), true);
}

// The library location is the text after the first '=', cut at any later '=' and stripped of its
// quotes; it goes at the end of PATH. EXT_BIN is prepended after EXT_LIB, so it ends up first.
void ExtendPath(const LauncherState& st, const std::vector<std::string>& el) {
  for (const std::string& e : el) {
    if (e.find("Ddrovix.installer.library_loc") == std::string::npos) continue;
    size_t eq = e.find('=');
    std::string v = e.substr(eq + 1);
    size_t next = v.find('=');
    if (next != std::string::npos) v.resize(next);
    if (!v.empty() && v[0] == '"') v.erase(0, 1);
    if (!v.empty() && v.back() == '"') v.pop_back();
    AddToPath("", v, false);
    break;
  }
  PrependExtToPath(st.temp_dir, st.Param("EXT_LIB"));
  PrependExtToPath(st.temp_dir, st.Param("EXT_BIN"));
}

// Deletes the temporary installer directory after a waited run, when it is
// this run's own (or named like one). setup's own logs stay: when they lie
// in it, the directory is kept with them and the log says so.
void CleanUp(const LauncherState& st, bool wait) {
  // Nothing is removed without a wait (the child may still be using the directory), with
  // no_cleanup set, or when the path is empty.
  if (!wait || st.no_cleanup || st.temp_dir.empty()) return;
  const std::string& dir = st.temp_dir;
  size_t slash = dir.find_last_of("\\/");
  std::string last = slash == std::string::npos ? dir : dir.substr(slash + 1);
  // A directory that is neither made by this run nor named with the DrxInstall prefix (any case)
  // is only noted in the log.
  if (!st.temp_dir_created && _strnicmp(last.c_str(), "DrxInstall", 10) != 0) {
    OpenInstallLog(dir, st.timestamp, st.log_base);
    WriteInstallLog("INFO: " + dir + " was not made by this run and is not removed.\n");
    CloseInstallLog();
    return;
  }
  std::vector<std::string> logs;
  // A log is spared only when it exists and lies strictly inside dir: the prefix matches and is
  // followed by a backslash.
  for (const std::string& log : {InstallLogPath(), TimeLogPath()}) {
    if (log.size() > dir.size() + 1 && _strnicmp(log.c_str(), dir.c_str(), dir.size()) == 0 &&
        log[dir.size()] == '\\' && PathExists(log)) {
      logs.push_back(log);
    }
  }
  DeleteTree(dir, logs);
  if (logs.empty() || !PathExists(dir)) return;
  OpenInstallLog(dir, st.timestamp, st.log_base);
  WriteInstallLog(BaseText("S_TEMPDIR_KEPT_FOR_LOGS", {dir}));
  CloseInstallLog();
}

std::string Hyphens() { return std::string(55, '-') + "\n"; }

// With -DEBUG, the element listing appended to the install log file.
void LogElements(const std::vector<std::string>& el) {
  // Opens the file by its path, since the install log stream is closed by the time the child
  // starts.
  if (InstallLogPath().empty()) return;
  FILE* f = fopen(InstallLogPath().c_str(), "a");
  if (!f) return;
  fputs("\n", f);
  fputs(BaseText("S_TOTAL_ARGS", {static_cast<int>(el.size())}).c_str(), f);
  fputs(BaseText("S_CMDLINE_ARG_ELTS").c_str(), f);
  for (const std::string& e : el) {
    fputs((e + "\n").c_str(), f);
    fflush(f);
  }
  fputs("\n", f);
  fclose(f);
}

// Returns the child's exit code. A start failure gives the system error code instead, shown on the
// console when silent, otherwise in a box. A command line at or over 32767 characters is reported
// as ERROR_FILENAME_EXCED_RANGE.
int LaunchJava(LauncherState* st, const std::vector<std::string>& el, bool wait) {
  if (st->debug) {
    PrintConsoleText(Hyphens());
    PrintConsoleText(LocalText("S_TOTAL_ARGS", {static_cast<int>(el.size())}));
    PrintConsoleText(LocalText("S_CMDLINE_ARG_ELTS"));
    for (size_t i = 0; i < el.size(); ++i) PrintConsoleText("Arg:" + std::to_string(i) + ":" + el[i] + ":\n");
    PrintConsoleText(Hyphens());
  }
  std::string cmd = JoinElements(el);
  if (st->debug) {
    PrintConsoleText(LocalText("S_JVMLOADMSG", {el[0]}));
    PrintConsoleText("\n");
  }
  // A command line the system cannot pass whole is never started cut.
  constexpr size_t kMaxCommandLine = 32767;
  unsigned long code = ERROR_FILENAME_EXCED_RANGE;
  // The element listing is logged after the process starts and before the wait.
  bool ok = cmd.size() < kMaxCommandLine && StartChild(nullptr, cmd, SW_SHOWNORMAL, wait, &code, [&] {
              if (st->debug) LogElements(el);
            });
  if (!ok) {
    std::string text = LocalText("S_ERGOSLST", {"CreateKSTProcess()", static_cast<long long>(code)});
    if (st->silent) {
      PrintConsoleText(text);
      // A silent run pauses for Enter unless no_wait is set.
      if (!st->no_wait) {
        PrintConsoleText(LocalText("S_ENTER_ENTER"));
        fflush(stdout);
        getchar();
      }
    } else {
      ShowErrorBox(text);
    }
    return static_cast<int>(code);
  }
  int result = static_cast<int>(code);
  return result;
}

}  // namespace

void CleanUpAfterFailedBootstrap(const LauncherState& st) { CleanUp(st, WaitFlag(st)); }

// Elements are built before the checks because building changes startup and silent. A missing
// executable is only recorded at first. A failed registry test returns at once, with no cleanup.
// Bootstrap-only runs stop before the installer starts.
int LaunchInstaller(LauncherState* st) {
  OpenInstallLog(st->temp_dir, st->timestamp, st->log_base);
  WriteInstallLog(st->version_line);
  CloseInstallLog();

  std::string source = ReadKey(*st, "SOURCE");
  st->SetParam("SOURCE", source);
  std::string nls = ReadKey(*st, "NLS_ENABLED");
  st->SetParam("NLS_ENABLED", nls.empty() ? "TRUE" : nls);
  bool wait = WaitFlag(*st);
  if (st->debug) {
    PrintConsoleText(LocalText("S_LDLIBPATH_VAR"));
    PrintConsoleText(" " + st->Param("KST_CORE_LOCATION") + "\\lib\\win64");
    PrintConsoleText("\n");
  }
  std::string exe = JavaExePath(*st);
  std::vector<std::string> el = BuildInstallerElements(st);

  int result = 0;
  // Bootstrap-only runs skip this check, so the bootstrap-only return below still gives 0.
  if (!st->bootstrap_only && !PathExists(exe)) {
    ReportMessage(LocalText("S_ERJRENFD", {exe, "1.4"}));
    result = -1;
  }
  if (!CheckRegistryWriteAccess(HKEY_LOCAL_MACHINE, "Software")) {
    ReportMessage(LocalText("S_ERR_REG_ACCESS"));
    return -1;
  }
  std::string base = GetScratchBase(st->scratch_path);
  // When the scratch base is missing, C:\TEMP is used, and the directory changes only when
  // BOOTSTRAP starts with T.
  if (!PathExists(base)) base = "C:\\TEMP";
  if (BootstrapIsT(*st)) _chdir(base.c_str());
  if (st->bootstrap_only && !st->bootstrap_copied) {
    // Nothing was copied (BOOTSTRAP not T, a size out of range, an
    // operation that turns the copy off): no bootstrap to report done.
    ReportMessage(LocalText("S_BOOTSTRAPONLY_NOCOPY", {st->temp_dir}));
    OpenInstallLog(st->temp_dir, st->timestamp, st->log_base);
    WriteInstallLog(BaseText("S_BOOTSTRAPONLY_NOCOPY", {st->temp_dir}));
    CloseInstallLog();
    FreeMessageCatalogues();
    return -1;
  }
  if (st->bootstrap_only) {
    printf("\nBootStrap To %s Completed\n", st->temp_dir.c_str());
    fflush(stdout);
    FreeMessageCatalogues();
    return result;
  }
  if (result != 0) {
    WaitForEnter();
    CleanUp(*st, wait);
    FreeMessageCatalogues();
    return -1;
  }
  OpenInstallLog(st->temp_dir, st->timestamp, st->log_base);
  // The install log is open around the kind check, so its reports reach the log. Only a kept
  // runtime or a known home is checked.
  if ((st->runtime_kept || st->java_home_known) && CheckJreKind(*st) == -1) result = -1;
  CloseInstallLog();
  // PATH is changed before the start so the child inherits it.
  ExtendPath(*st, el);
  if (result != 0) {
    CleanUp(*st, wait);
    FreeMessageCatalogues();
    return -1;
  }
  result = LaunchJava(st, el, wait);
  CleanUp(*st, wait);
  FreeMessageCatalogues();
  return result;
}

}  // namespace setup
