// Bootstrap copy: fills the temporary installer directory with the
// installer, its core, the patching tool and the Java runtime, copied from
// their locations or unpacked from the staging area by the bootstrap jar.
#include <windows.h>
#include <direct.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command_line.h"
#include "install_log.h"
#include "launch.h"
#include "messages.h"
#include "paths.h"
#include "steps.h"
#include "tree_copy.h"
#include "common/ansi_names.h"
#include "common/handle.h"

namespace setup {

namespace {

// A bootstrap command longer than this is never run, and its preset exit code then makes it a
// failure.
constexpr size_t kMaxBootstrapCommand = 1023;

// Free KiB for the caller: GetDiskFreeSpaceExA on the full path, else GetDiskFreeSpaceA on its
// first three characters, a root such as "C:\". For example, 1,000 clusters of 8 sectors of 512
// bytes give 4,000 KiB. If both calls fail this returns 0, which fails Run's space check for any
// nonzero need.
unsigned long long FreeKb(const std::string& dir) {
  ULARGE_INTEGER avail, total, free_bytes;
  if (GetDiskFreeSpaceExA(dir.c_str(), &avail, &total, &free_bytes)) return avail.QuadPart / 1024;
  DWORD spc = 0, bps = 0, free_clusters = 0, clusters = 0;
  if (GetDiskFreeSpaceA(dir.substr(0, 3).c_str(), &spc, &bps, &free_clusters, &clusters)) {
    return static_cast<unsigned long long>(free_clusters) * spc * bps / 1024;
  }
  return 0;
}

// The unsigned tick difference stays correct across a GetTickCount wrap, so 2,500 ticks print as
// 2.50000. three_blanks changes only the spacing before "seconds".
void TimingLine(const char* name, DWORD t0, bool three_blanks) {
  char buf[256];
  float secs = static_cast<float>(GetTickCount() - t0) / 1000.0f;
  snprintf(buf, sizeof buf, three_blanks ? "\n Time taken for bootstrapping %s is %5.5f   seconds"
                                         : "\n Time taken for bootstrapping %s is %5.5f  seconds",
           name, secs);
  WriteTimeLog(buf);
}

}  // namespace

// Unpacks one component with the bootstrap jar: 0 success, -1 failure.
int RunBootstrapJar(const LauncherState& st, const std::string& comp, const std::string& dest,
                    const std::string& root) {
  // A missing path counts as success, and no process is started.
  if (!PathExists(comp)) {
    WriteInstallLog(BaseText("S_EMPTY_COMPONENT", {comp}));
    return 0;
  }
  // The jar lives under the part of comp before its first "stage", or under all of comp when there
  // is none. For example, "..\stage\Components\x" gives "..\".
  size_t at = comp.find("stage");
  std::string prefix = at == std::string::npos ? comp : comp.substr(0, at);
  std::string jar = root + "\\" + prefix + "\\stage\\bootstrap\\bootstrap.jar";
  // java_home also runs the jar, so once JarMode has moved it into t_\jre, later unpacks use that
  // copy.
  std::string java = st.java_home + "\\bin\\java.exe";
  std::string cmd = Quoted(java) + " " + st.Param("JRE_MEMORY_OPTIONS") + " -jar " + Quoted(jar) + " " + Quoted(comp) +
                    " " + Quoted(dest);
  unsigned long code = ERROR_FILENAME_EXCED_RANGE;  // never run a cut command
  if (cmd.size() <= kMaxBootstrapCommand) StartChild(java.c_str(), cmd, SW_HIDE, true, &code);
  WriteInstallLog(BaseText("S_BOOTSTRAP_COMMANDLINE", {""}));
  WriteInstallLog(cmd + "\n");
  // Exit code 9 is handled like a missing path: it is logged as an empty component and returned as
  // success.
  if (code == 9) {
    WriteInstallLog(BaseText("S_EMPTY_COMPONENT", {comp}));
    return 0;
  }
  // Any other code returns -1, including the preset one for a command too long to run. JarMode
  // ignores that -1 for the core and core.min unpacks.
  if (code == 0) return 0;
  WriteInstallLog(BaseText("S_BOOTSTRAP_FAILED", {comp}));
  ReportMessage(LocalText("S_BOOTSTRAP_FAILED", {comp}));
  fflush(stdout);
  return -1;
}

namespace {

// Components left for JarMode to handle; all of them are true when the list is empty.
struct Pending {
  bool kst = false, core = false, core_min = false, mendkit = false, jre = false;
};

// result_ ends at 10 once something is placed in t_ and at 30 on failure. Finish copies the ext
// trees, logs file counts and closes the install log. Failures in the walk, the mode step and the
// later copies return 30 without going through Finish.
class Bootstrap {
 public:
  explicit Bootstrap(LauncherState* st) : st_(st), t_(st->temp_dir) {}

  int Run() {
    // Opened first so that a failed space check also reaches the log.
    OpenInstallLog(t_, st_->timestamp, st_->log_base);
    // BOOTSTRAP_SIZE counts units of 1,024 KiB, so "200" needs 204,800 KiB. An unreadable value
    // gives 0, which any free space passes.
    unsigned long long need_kb = static_cast<unsigned long long>(DecimalValue(st_->Param("BOOTSTRAP_SIZE"))) * 1024;
    unsigned long long free_kb = FreeKb(t_);
    if (free_kb < need_kb) {
      Show("S_ERBOOTSTRAP_SPACE", {static_cast<long long>(need_kb / 1024), static_cast<long long>(free_kb / 1024)});
      result_ = 30;
      return Finish();
    }
    if (!st_->images_dir.empty()) {
      std::string dst = t_ + "\\images";
      if (!Copy(st_->images_dir, dst)) {
        result_ = 30;
        return Finish();
      }
      st_->images_dir = dst;
    }
    if (st_->print_time) OpenTimeLog(t_, st_->timestamp);
    stage_ = PathExists("..\\stage\\Components") ? "..\\stage\\Components" : "..\\..\\stage\\Components";
    if (!WalkComponents()) return 30;
    // With shiphome, the probe and the mode step run from launcher_dir, so relative paths such as
    // stage_ resolve there.
    if (st_->shiphome) _chdir(st_->launcher_dir.c_str());
    // Probed before the mode step but applied after it: a present scratch runtime overrides the
    // java_home that step set.
    bool scratch_present = ProbeScratchRuntime();
    if (!(st_->jar_mode ? JarMode() : CopyMode())) return 30;
    if (st_->shiphome) _chdir(st_->startup.c_str());
    if (scratch_present) st_->java_home = st_->scratch_jre_dir;
    if (!st_->Param("ACCESS_DIR").empty()) {
      DWORD t0 = GetTickCount();
      if (!st_->no_bootstrap && !Copy(st_->Param("ACCESS_DIR"), t_)) return 30;
      TimingLine("Access Files", t0, false);
    }
    if (st_->print_time) CloseTimeLog();
    if (!st_->prereq_config_loc.empty()) {
      std::string dst = t_ + "\\prereq";
      if (!Copy(st_->prereq_config_loc, dst)) return 30;
      st_->prereq_config_loc = dst;
      result_ = 10;
    }
    return Finish();
  }

 private:
  std::string ComponentPath(const std::string& name, const std::string& version) const {
    return stage_ + "\\" + name + "\\" + version + "\\1\\DataFiles";
  }
  std::string Highest(const std::string& name) const {
    return ComponentPath(name, FindHighestVersionDir(stage_ + "\\" + name + "\\"));
  }

  // Entries are "name" or "name:version"; with no version the highest staged one is used. kst, its
  // core and core.min, and mendkit only record a path here. The runtime waits for JarMode unless
  // bootstrap_only is set. An empty list defers all five.
  bool WalkComponents() {
    if (st_->bootstrap_comps.empty()) {
      pending_ = Pending{true, true, true, true, true};
      return true;
    }
    for (const std::string& entry : st_->bootstrap_comps) {
      std::vector<std::string> pieces = SplitPieces(entry, ':');
      if (pieces.empty()) continue;  // only colons: no component
      const std::string& name = pieces[0];
      std::string version =
          pieces.size() > 1 ? pieces[1] : FindHighestVersionDir(stage_ + "\\" + name + "\\");
      std::string path = ComponentPath(name, version);
      if (name == "drovix.swd.kst") {
        st_->SetParam("KST_LOCATION", path);
        pending_.kst = true;
      } else if (name == "drovix.swd.kst.core") {
        st_->SetParam("KST_CORE_LOCATION", path);
        pending_.core = true;
      } else if (name == "drovix.swd.kst.core.min") {
        st_->SetParam("KST_CORE_MIN_LOCATION", path);
        pending_.core_min = true;
      } else if (name == "drovix.swd.mendkit") {
        st_->SetParam("MENDKIT_LOCATION", path);
        pending_.mendkit = true;
      } else if (name == "drovix.swd.jre" && !st_->bootstrap_only) {
        pending_.jre = true;
      } else {
        // Every other component is unpacked into t_ with startup as the root, and a failure ends
        // the walk.
        DWORD t0 = GetTickCount();
        if (!st_->no_bootstrap && RunBootstrapJar(*st_, path, t_, st_->startup) == -1) return false;
        TimingLine(name.c_str(), t0, true);
      }
    }
    return true;
  }

  // Without a wildcard, FindFirstFileA matches the named entry itself, so this tests whether
  // scratch_jre_dir exists, not whether it holds files. Its absence is only logged.
  bool ProbeScratchRuntime() {
    const std::string& dir = st_->scratch_jre_dir;
    if (dir.empty()) return false;
    WIN32_FIND_DATAA fd;
    common::FindHandle f(FindFirstFileA(dir.c_str(), &fd));
    bool present = false;
    if (f) {
      do {
        if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, "..")) present = true;
      } while (!present && FindNextFileA(f.get(), &fd));
    }
    if (!present) WriteInstallLog(BaseText("S_ERJRE_MISSING", {""}));
    return present;
  }

  // A failure the run ends on: to the user and to the install log.
  void Fail(const char* id, std::initializer_list<MsgArg> args) {
    ReportMessage(LocalText(id, args));
    WriteInstallLog(BaseText(id, args));
  }

  // A copy the installer needs whole: a failure ends the run, and the log
  // says which path failed and why.
  bool Copy(const std::string& from, const std::string& to) {
    // FaultLine renders the TreeFault that CopyTree filled, and it is logged after the generic
    // copy message.
    TreeFault fault;
    if (CopyTree(from, &to, &fault) == 0) return true;
    Fail("S_ERBOOTSTRAP_COPY", {from, to});
    WriteInstallLog(FaultLine(fault));
    return false;
  }

  bool CopyInto(const char* key, const std::string& dst) {
    if (!Copy(st_->Param(key), dst)) return false;
    st_->SetParam(key, dst);
    return true;
  }

  // Copies whatever pending_ holds, and all three kst parameters land in t_\kst. An empty
  // java_home skips the runtime copy, but java_home still becomes t_\jre.
  bool CopyMode() {
    if (st_->copy_runtime) {
      std::string dst = t_ + "\\jre";
      if (!st_->java_home.empty() && !Copy(st_->java_home, dst)) return false;
      st_->java_home = dst;
    }
    if (!CopyInto("KST_LOCATION", t_ + "\\kst") || !CopyInto("KST_CORE_LOCATION", t_ + "\\kst") ||
        !CopyInto("KST_CORE_MIN_LOCATION", t_ + "\\kst") || !CopyInto("MENDKIT_LOCATION", t_ + "\\Mendkit")) {
      return false;
    }
    result_ = 10;
    return true;
  }

  // no_bootstrap makes each unpack a success; the root here is launcher_dir, not startup.
  int Unpack(const std::string& loc) {
    return st_->no_bootstrap ? 0 : RunBootstrapJar(*st_, loc, t_, st_->launcher_dir);
  }

  void Search(const char* key, const char* name) {
    if (!PathExists(st_->Param(key))) st_->SetParam(key, Highest(name));
  }

  // The runtime goes first so that later jars run from t_\jre. Unpack failures for kst and mendkit
  // end the mode; for core and core.min they only skip that parameter's update.
  bool JarMode() {
    if (pending_.jre && st_->copy_runtime) {
      DWORD t0 = GetTickCount();
      // Otherwise the highest staged runtime is tried, then the jdk. java_home then names the
      // component itself, which both runs the jar and is unpacked.
      if (!PathExists(st_->java_home)) {
        std::string p = Highest("drovix.swd.jre");
        if (!PathExists(p)) p = Highest("drovix.jdk");
        if (!PathExists(p)) {
          Fail("S_JRELOC_ERROR_NOCONSOLE_WIN", {});
          return false;
        }
        st_->java_home = p;
      }
      if (Unpack(st_->java_home) == -1) return false;
      TimingLine("drovix.swd.jre", t0, false);
      const std::string& v = st_->Param("JRE_VERSION");
      if (v.size() > 2) {
        // The version names one directory below jre: a value that is a
        // path would send the copy out of the temporary directory.
        std::string dst = t_ + "\\jre\\" + v;
        // Example: "1.8.0" is copied to t_\jre\1.8.0, while "...", "a\b" and "C:x" are refused.
        if (v.find_first_of("\\/:") == std::string::npos && v.find_first_not_of('.') != std::string::npos) {
          if (!Copy(st_->java_home + "\\Expanded", dst)) return false;
        } else {
          WriteInstallLog("INFO: JRE_VERSION " + v + " names no directory below " + t_ + "\\jre; not copied there.\n");
        }
      }
      // The first usable entry found becomes the runtime, and any other directories in t_\jre are
      // ignored.
      WIN32_FIND_DATAA fd;
      common::FindHandle f(FindFirstFileA((t_ + "\\jre\\*").c_str(), &fd));
      std::string first;
      if (f) {
        do {
          // The name becomes the runtime's path: one the code page cannot
          // spell would be a wildcard there.
          if (strcmp(fd.cFileName, ".") && strcmp(fd.cFileName, "..") && !common::IsLostName(fd.cFileName)) {
            first = fd.cFileName;
          }
        } while (first.empty() && FindNextFileA(f.get(), &fd));
      }
      if (first.empty()) {
        Fail("S_ERJRE_MISSING", {""});
        return false;
      }
      st_->java_home = t_ + "\\jre\\" + first;
    }
    // The component is unpacked, then its Expanded tree is copied into t_ itself, and the
    // parameter then names t_\kst.
    if (pending_.kst) {
      Search("KST_LOCATION", "drovix.swd.kst");
      DWORD t0 = GetTickCount();
      if (Unpack(st_->Param("KST_LOCATION")) == -1) return false;
      TimingLine("drovix.swd.kst", t0, false);
      if (!Copy(st_->Param("KST_LOCATION") + "\\Expanded", t_)) return false;
      st_->SetParam("KST_LOCATION", t_ + "\\kst");
      result_ = 10;
    }
    // The order is reversed here: Expanded is copied first, and only a copy failure ends the mode.
    if (pending_.core) {
      DWORD t0 = GetTickCount();
      Search("KST_CORE_LOCATION", "drovix.swd.kst.core");
      if (!Copy(st_->Param("KST_CORE_LOCATION") + "\\Expanded", t_)) return false;
      if (Unpack(st_->Param("KST_CORE_LOCATION")) == 0) {
        TimingLine("drovix.swd.kst.core", t0, false);
        st_->SetParam("KST_CORE_LOCATION", t_ + "\\kst");
        result_ = 10;
      }
    }
    if (pending_.core_min) {
      DWORD t0 = GetTickCount();
      Search("KST_CORE_MIN_LOCATION", "drovix.swd.kst.core.min");
      if (Unpack(st_->Param("KST_CORE_MIN_LOCATION")) == 0) {
        TimingLine("drovix.swd.kst.core.min", t0, false);
        st_->SetParam("KST_CORE_MIN_LOCATION", t_ + "\\kst");
        result_ = 10;
      }
    }
    if (pending_.mendkit) {
      DWORD t0 = GetTickCount();
      Search("MENDKIT_LOCATION", "drovix.swd.mendkit");
      if (Unpack(st_->Param("MENDKIT_LOCATION")) == -1) return false;
      TimingLine("drovix.swd.mendkit", t0, false);
      st_->SetParam("MENDKIT_LOCATION", t_ + "\\Mendkit");
      result_ = 10;
    }
    return true;
  }

  // Skipped under no_bootstrap or after a failure. t_\ext is made only if some parameter names an
  // existing path. keys and subs share an index, so EXT_LIB goes to t_\ext\lib. The first failed
  // copy sets 30.
  int Finish() {
    if (!st_->no_bootstrap && result_ != 30) {
      const char* keys[] = {"EXT_JLIB", "EXT_LIB", "EXT_BIN"};
      const char* subs[] = {"jlib", "lib", "bin"};
      bool any = false;
      for (const char* k : keys) any |= PathExists(st_->Param(k));
      if (any) {
        CreateDirectoryA((t_ + "\\ext").c_str(), nullptr);
        for (int i = 0; i < 3; ++i) {
          if (!PathExists(st_->Param(keys[i]))) continue;
          std::string dst = t_ + "\\ext\\" + subs[i];
          CreateDirectoryA(dst.c_str(), nullptr);
          if (!Copy(st_->Param(keys[i]), dst)) {
            result_ = 30;
            break;
          }
        }
      }
    }
    WriteInstallLog(BaseText("S_NUMBER_OF_FILES_BOOTSTRAPPED", {"jre", CountFiles(t_ + "\\jre")}));
    WriteInstallLog(BaseText("S_NUMBER_OF_FILES_BOOTSTRAPPED", {"kst", CountFiles(t_ + "\\kst")}));
    CloseInstallLog();
    return result_;
  }

  LauncherState* st_;
  std::string t_;
  std::string stage_;
  Pending pending_;
  // 0 when nothing was placed, 10 after a placement, 30 after a failure.
  int result_ = 0;
};

}  // namespace

int BootstrapComponents(LauncherState* st) { return Bootstrap(st).Run(); }

}  // namespace setup
