#include "install_area.h"

#include <windows.h>
#include <direct.h>
#include <io.h>
#include <sddl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "install_log.h"
#include "messages.h"
#include "paths.h"
#include "common/handle.h"

namespace setup {

std::string ReadParamKey(const std::string& param_file, const char* name, const std::string& def, KeyForm form) {
  char buf[1024] = {0};
  GetPrivateProfileStringA("Drovix", name, "", buf, sizeof buf, param_file.c_str());
  std::string v = buf[0] ? std::string(buf) : def;
  if (form == KeyForm::kFirstLetter && v.size() > 1) v.resize(1);
  return v;
}

namespace {

std::string CurrentUserSid() {
  common::Handle token;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return "";
  char buf[256];
  DWORD len = 0;
  std::string out;
  if (GetTokenInformation(token.get(), TokenUser, buf, sizeof buf, &len)) {
    char* text = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(buf)->User.Sid, &text)) {
      out = text;
      LocalFree(text);
    }
  }
  return out;
}

// Step 1: the temporary installer directory below the scratch base, as an
// absolute path: later steps change the current directory.
int MakeTempDir(LauncherState* st) {
  std::string base = GetScratchBase(st->scratch_path);
  if (!MakeAbsolute(base, &base)) return RefuseTempDir(base);
  st->temp_dir = base;
  if (!PathExists(base)) {
    size_t slash = base.rfind('\\');
    if (slash != std::string::npos && slash > 0 && !EnsureDirectory(base.substr(0, slash))) {
      return RefuseTempDir(base);
    }
    _mkdir(base.c_str());
  }
  if (_access(base.c_str(), 6) != 0) return RefuseTempDir(base);
  if (st->prereq_checker && LogDirOverride().empty()) SetLogDirOverride(base);
  std::string name = PathPlus(base, "DrxInstall" + st->timestamp);
  if (name.size() + 5 > kMaxText) return RefuseTempDir(name);
  // The creation itself decides whether a name is free: a dangling link
  // holds a name that no look sees, and another run may take one between a
  // look and the creation.
  std::string candidate = name;
  for (int n = 1;; ++n) {
    if (!PathExists(candidate)) {
      if (CreatePrivateDirectory(candidate)) break;
      if (GetLastError() != ERROR_ALREADY_EXISTS) return RefuseTempDir(candidate);
    }
    if (n > 1023) return RefuseTempDir(name);
    candidate = name + "_" + std::to_string(n);
  }
  st->temp_dir = candidate;
  st->temp_dir_created = true;
  return 0;
}

std::string FullPathOf(const std::string& path, bool debug) {
  std::string full;
  if (MakeAbsolute(path, &full)) return full;
  if (debug) perror(LocalText("S_ERABS_PATH", {path}).c_str());
  return path;
}

// Step 3: the parameter file. Returns false when none was found.
bool FindParamFile(LauncherState* st) {
  std::string given = st->param_file;
  bool user_missing = false;
  std::string found;
  // A file that is there but cannot be read (a directory, one held without
  // sharing) would be read as an empty one: every key at its default.
  if (ReadableFile(given)) {
    found = given;
  } else {
    user_missing = !given.empty();
    const std::string candidates[] = {
        st->startup + "\\drxparam.ini",
        st->startup + "\\..\\drxparam.ini",
        st->exe_dir + "\\drxparam.ini",
        st->exe_dir + "\\..\\drxparam.ini",
    };
    for (const std::string& c : candidates) {
      st->param_file = c;
      if (ReadableFile(c)) {
        found = c;
        break;
      }
      WriteInstallLog(BaseText("S_ERDRXPARAMNFD_LOC", {c}));
    }
  }
  if (found.empty()) {
    ReportMessage(LocalText("S_ERDRXPARAMNFD"));
    WriteInstallLog(BaseText("S_ERDRXPARAMNFD"));
    CloseInstallLog();
    return false;
  }
  st->param_file = FullPathOf(found, st->debug);
  if (user_missing) {
    PrintConsoleText(LocalText("S_ERUSR_PARAMFILE_NOT_FOUND", {given}));
    WriteInstallLog(BaseText("S_ERUSR_PARAMFILE_NOT_FOUND", {given}));
    PrintConsoleText(LocalText("S_DEF_PARAMFILE", {st->param_file}));
    WriteInstallLog(BaseText("S_DEF_PARAMFILE", {st->param_file}));
  } else {
    if (st->test_auto_updates) WriteInstallLog(BaseText("S_TEST_AUTO_UPDATES"));
    WriteInstallLog(BaseText("S_USING_PARAMFILE", {st->param_file}));
  }
  CloseInstallLog();
  return true;
}

// Step 7: the keys of section Drovix.
void ReadDrovixSection(LauncherState* st) {
  const std::string& pf = st->param_file;
  auto whole = [&](const char* key, const std::string& def) { st->SetParam(key, ReadParamKey(pf, key, def)); };
  std::string distribution = ReadParamKey(pf, "DISTRIBUTION", "F", KeyForm::kFirstLetter);
  st->SetParam("DISTRIBUTION", distribution);
  st->jar_mode = distribution == "T";
  if (!st->java_home_known) {
    std::string scratch = ReadParamKey(pf, "JRE_SCRATCH_LOC", "");
    if (!scratch.empty()) st->scratch_jre_dir = st->temp_dir + "\\" + scratch;
    st->java_home = ReadParamKey(pf, "JRE_LOCATION", "");
  }
  whole("ACCESS_DIR", "");
  whole("JRE_MEMORY_OPTIONS", "");
  whole("JRE_BOOT_OPTIONS", "");
  whole("KST_VERSION", "1.7.0.0.0");
  whole("JRE_VERSION", "");
  whole("USEJREONLY", "FALSE");
  whole("USEJDKONLY", "FALSE");
  whole("DISABLE_JRE_PROMPT", "FALSE");
  const char* kLocations[] = {"KST_LOCATION", "KST_CORE_LOCATION", "KST_CORE_MIN_LOCATION", "MENDKIT_LOCATION"};
  const char* kStage[] = {"drovix.swd.kst", "drovix.swd.kst.core", "drovix.swd.kst.core.min", "drovix.swd.mendkit"};
  for (int i = 0; i < 4; ++i) {
    std::string def = st->jar_mode
                          ? "..\\stage\\Components\\" + std::string(kStage[i]) + "\\" + st->Param("KST_VERSION") +
                                "\\1\\DataFiles\\"
                          : st->startup;
    whole(kLocations[i], def);
  }
  st->SetParam("BOOTSTRAP", ReadParamKey(pf, "BOOTSTRAP", "F", KeyForm::kFirstLetter));
  whole("BOOTSTRAP_SIZE", "52");
  whole("JRE_OSDPARAM", "");
  {
    // Read whole: a value cut at the reader's limit would name other jars.
    std::vector<char> buf(32768, '\0');
    DWORD n = GetPrivateProfileStringA("Drovix", "ADDTO_CLASSPATH", "", buf.data(), static_cast<DWORD>(buf.size()),
                                       pf.c_str());
    if (n > kMaxText) {
      st->overlong_key = "ADDTO_CLASSPATH";
      n = 0;
    }
    st->SetParam("ADDTO_CLASSPATH", std::string(buf.data(), n));
  }
  whole("INSTALL_CLASS", "drovix.admkit.kii.kiic.KiicInstaller");
  whole("INSTALL_ONECLICK_CLASS", "drovix.admkit.kio.kioc.KiocOneClickInstaller");
  if (st->jar_mode) st->SetParam("BOOTSTRAP", "TRUE");
  if (st->prereq_config_loc.empty() || st->prereq_from_location) {
    st->prereq_config_loc = ReadParamKey(pf, "PREREQ_CONFIG_LOCATION", st->prereq_config_loc);
  }
  st->SetParam("WAIT_FOR_COMPLETION", ReadParamKey(pf, "WAIT_FOR_COMPLETION", "F", KeyForm::kFirstLetter));
  whole("COPY_THREADS", "0");
  whole("EXT_JLIB", "");
  whole("EXT_LIB", "");
  whole("EXT_BIN", "");
  std::string comps = ReadParamKey(pf, "BOOTSTRAP_COMPS", "");
  st->bootstrap_comps = SplitPieces(comps, ',');
  if (st->bootstrap_comps.size() > kBootstrapSlots) st->bootstrap_comps.resize(kBootstrapSlots);
}

}  // namespace

int RefuseTempDir(const std::string& dir) {
  ReportMessage(LocalText("S_ERPERDIR", {dir}));
  WriteInstallLog(BaseText("S_ERPERDIR", {dir}));
  return -1;
}

bool TempDirFromSetting(const LauncherState& st, const char* setting, const std::string& value, std::string* dir,
                        bool* made) {
  if (value.empty()) {
    // The message names the directory and TEMP and TMP; the log says which
    // setting left it without a name (in the scratch base: there is no
    // temporary directory to hold it).
    OpenInstallLog(GetScratchBase(st.scratch_path), st.timestamp, st.log_base);
    RefuseTempDir(value);
    WriteInstallLog(std::string("SEVERE: the temporary directory is named by ") + setting +
                    ", which was given no directory.\n");
    CloseInstallLog();
    return false;
  }
  return AbsoluteTempDir(value, dir, made);
}

bool AbsoluteTempDir(const std::string& value, std::string* dir, bool* made) {
  std::string abs;
  // A root is no directory of one run: the copy would fill it and a
  // clean-up could empty it.
  if (!MakeAbsolute(value, &abs) || IsRootPath(abs)) {
    RefuseTempDir(value);
    return false;
  }
  // Made now, before anything is written there: nothing later makes it
  // (the install log may go to the inventory instead). Whether this run
  // made it is told by the creation itself: another run may make it
  // between a look and the creation.
  if (made) *made = false;
  std::string leaf = abs;
  while (leaf.size() > 1 && leaf.back() == '\\') leaf.pop_back();
  size_t slash = leaf.rfind('\\');
  if (!PathExists(leaf) && slash != std::string::npos && slash > 0 && EnsureDirectory(leaf.substr(0, slash)) &&
      CreateDirectoryA(leaf.c_str(), nullptr) && made) {
    *made = true;
  }
  if (!EnsureDirectory(abs)) {
    RefuseTempDir(abs);
    return false;
  }
  *dir = abs;
  return true;
}

bool CreatePrivateDirectory(const std::string& dir) {
  std::string sid = CurrentUserSid();
  std::string sddl = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)";
  if (!sid.empty()) sddl += "(A;OICI;FA;;;" + sid + ")";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES sa{sizeof sa, sd, FALSE};
  BOOL ok = CreateDirectoryA(dir.c_str(), &sa);
  DWORD error = GetLastError();
  LocalFree(sd);
  SetLastError(error);  // callers look at why the creation failed
  return ok != 0;
}

int PrepareInstallArea(LauncherState* st) {
  std::string exe_dir;
  if (GetExeDir(&exe_dir) && !st->bootstrap_only && !st->rscratch) {
    int r = MakeTempDir(st);
    if (r != 0) return r;
  }
  OpenInstallLog(st->temp_dir, st->timestamp, st->log_base);
  if (!FindParamFile(st)) return -2;
  _chdir(st->startup.c_str());
  if (!GetExeDir(&exe_dir)) return -1;
  st->exe_dir = exe_dir;
  if (!st->shiphome) st->startup = exe_dir;
  ReadDrovixSection(st);
  if (!st->overlong_key.empty()) {
    std::string text = "The value of " + st->overlong_key + " in " + st->param_file + " is longer than " +
                       std::to_string(kMaxText) + " characters; setup does not use it cut. Shorten it.\n";
    OpenInstallLog(st->temp_dir, st->timestamp, st->log_base);
    WriteInstallLog("SEVERE: " + text);
    CloseInstallLog();
    ReportMessage(AnsiToUtf8(text));
    return -1;
  }
  return 0;
}

}  // namespace setup
