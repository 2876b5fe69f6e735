// System prerequisite checks: a generic pass, then, when the parameter file
// asks for it, the certification of the Windows version and its required and
// optional sections.
#include "prereqs.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "command_line.h"
#include "ini_reader.h"
#include "install_log.h"
#include "messages.h"
#include "steps.h"
#include "common/handle.h"

namespace setup {

namespace {

// True only for a non-empty string of ASCII digits; a sign, a blank or a decimal point fails it.
bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Both strings must be non-empty. Leading zeros are stripped but one digit is always kept ("000"
// becomes "0"). A longer string is then the larger number, and equal lengths compare by character.
// Example: "007" against "10" becomes "7" against "10", so the lengths 1 and 2 give -1.
int CompareNumbers(std::string a, std::string b) {
  a.erase(0, std::min(a.find_first_not_of('0'), a.size() - 1));
  b.erase(0, std::min(b.find_first_not_of('0'), b.size() - 1));
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a.compare(b) > 0 ? 1 : 0);
}

}  // namespace

// Only the last separator becomes " or ". For example, "a,b" gives "a or b" and "a,b,c" gives "a,
// b or c".
std::string JoinAlternatives(const std::string& list) {
  std::vector<std::string> e = SplitPieces(list, ',');
  std::string out;
  for (size_t i = 0; i < e.size(); ++i) {
    if (i > 0) out += i + 1 == e.size() ? " or " : ", ";
    out += e[i];
  }
  return out;
}

// The third blank-separated word is the number: "Service Pack 6a" gives "6a". An empty or shorter
// actual text always fails. A comma list needs an exact match. Two digit strings compare
// numerically, so "10" passes "9". Anything else compares as text, so "6a" passes a required "6".
bool ServicePackPasses(const std::string& actual, const std::string& required) {
  std::vector<std::string> words = SplitPieces(actual, ' ');
  if (words.size() < 3) return false;
  const std::string& number = words[2];
  if (required.find(',') != std::string::npos) {
    for (const std::string& e : SplitPieces(required, ',')) {
      if (e == number) return true;
    }
    return false;
  }
  if (AllDigits(number) && AllDigits(required)) return CompareNumbers(number, required) >= 0;
  return number.compare(required) >= 0;
}

// Depths outside the table are printed with %f; for example, 0 bits gives "1.000000".
std::string ColourCountText(int bits) {
  switch (bits) {
    case 4: return "16";
    case 8: return "256";
    case 15: return "32768";
    case 16: return "65536";
    case 24: return "16777216";
    case 32: return "4294967296";
    case 48: return "281474976710656";
    case 64: return "18446744073709551616";
  }
  char buf[128];
  snprintf(buf, sizeof buf, "%f", std::pow(2.0, bits));
  return buf;
}

// A required count of zero or less, including what atof gives for non-numeric text, means no
// check. 32 bits or more always passes. Otherwise one colour of slack is allowed: at 16 bits
// (65536), a required 65537 passes and 65538 fails.
Verdict ColourVerdict(int bits, double required) {
  if (!(required > 0)) return Verdict::kNone;
  if (bits >= 32) return Verdict::kPass;
  return std::pow(2.0, bits) < required - 1 ? Verdict::kFail : Verdict::kPass;
}

// The nul separators of the multi-string become blanks, and each piece after a colon is read as
// path, initial size and maximum size. For example, "C:\p 1024 2048\0D:\p 512 4096" gives 2048 +
// 4096 = 6144; the stray "D" at the end of the first piece is never read. Entries without both
// sizes add nothing.
long long PagingFilesMaxMb(const std::string& bytes) {
  std::string text = bytes;
  for (char& c : text) {
    if (c == '\0') c = ' ';
  }
  long long sum = 0;
  size_t colon = text.find(':');
  while (colon != std::string::npos) {
    size_t next = text.find(':', colon + 1);
    std::string part = text.substr(colon + 1, next == std::string::npos ? std::string::npos : next - colon - 1);
    char path[1024];
    long long initial = 0, maximum = 0;
    // Both numbers, or nothing from this part.
    if (sscanf(part.c_str(), "%1023s %lld %lld", path, &initial, &maximum) == 3) sum += maximum;
    colon = next;
  }
  return sum;
}

namespace {

// Upper bound, in characters, on the failure texts gathered in one pass.
constexpr size_t kMaxCollected = 4104;
enum class Pass { kGeneric, kRequired, kOptional };

// State for one run of the checks. Certify sets the two section names, which the later passes and
// FailureText read. The collected text is cleared at the start of each pass.
struct Checks {
  LauncherState* st;
  bool platform;
  std::string required_section, optional_section;
  std::string collected;
  OSVERSIONINFOA version{};

  void ShowId(const char* id, std::initializer_list<MsgArg> args = {}) { Show(id, args); }

  // Each text gets a blank line before it. The total is cut at kMaxCollected, so once the limit is
  // reached, later texts add nothing.
  void Collect(const std::string& text) {
    std::string add = "\n\n" + text;
    if (collected.size() + add.size() > kMaxCollected) add.resize(kMaxCollected - std::min(kMaxCollected, collected.size()));
    collected += add;
  }

  // Reads one line (at most 1,023 characters); false at the end of input.
  bool ReadAnswer(char* first) {
    fflush(stdout);
    char line[1024];
    if (!fgets(line, sizeof line, stdin)) return false;
    *first = line[0];
    return true;
  }

  // Pauses only when asked to and the run is neither silent nor console-less. The log is closed
  // before the exit code -1.
  [[noreturn]] void ExitRun(bool pause) {
    ShowId("S_EXIT_MSG", {InstallLogPath()});
    if (pause && !st->silent && !st->no_console) {
      ShowId("S_EXIT_CONTINUE");
      fflush(stdout);
      getchar();
    }
    CloseInstallLog();
    exit(-1);
  }

  // Empty during the generic pass, which runs before Certify sets any section. The required
  // section's KEY_FAILURE_MESSAGE is tried first, then the optional section's.
  std::string FailureText(const std::string& key) {
    if (required_section.empty() && optional_section.empty()) return "";
    std::string k = key + "_FAILURE_MESSAGE";
    std::string v = required_section.empty() ? "" : IniGetValue(required_section, k, "", st->param_file);
    if (v.empty() && !optional_section.empty()) v = IniGetValue(optional_section, k, "", st->param_file);
    return FileTextToUtf8(v);
  }

  // 0 go on with the section, 1 failed, 3 not run, 2 passed without a section.
  int Certify() {
    char list[1024] = {0};
    GetPrivateProfileStringA("Certified Versions", "Windows", "", list, sizeof list, st->param_file.c_str());
    std::string running = std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
    if (!list[0]) {
      ShowId("S_NO_PREQ_RUN");
      return 3;
    }
    ShowId("S_CHECKING_REQ_PREREQ");
    // The parameter file's texts are shown and logged as UTF-8, as every
    // other text is.
    std::string failure =
        FileTextToUtf8(IniGetValue("Certified Versions", "CERTIFIED_VERSION_FAILURE_MESSAGE", "", st->param_file));
    ShowId("S_CHECKING_FOR_OS_VERSION");
    ShowLiteral(FileTextToUtf8(JoinAlternatives(list)));
    ShowId("S_ACTUAL", {running});
    for (const std::string& e : SplitPieces(list, ',')) {
      if (e == running) {
        ShowId("S_SPASSED_ON_NEWLINE");
        required_section = "Windows-" + running + "-required";
        optional_section = "Windows-" + running + "-optional";
        return 0;
      }
    }
    ShowId("S_SFAILED_ON_NEWLINE");
    if (!failure.empty()) ShowLiteral("\n\n" + failure);
    if (st->ignore_prereqs) return 1;
    if (IniGetValue("Certified Versions", "CERTIFIED_VERSION_WARN", "", st->param_file) != "TRUE") ExitRun(true);
    std::string where =
        FileTextToUtf8(IniGetValue("Certified Versions", "CERTIFIED_VERSION_LOCATION", "", st->param_file));
    PrintConsoleText("\n\n");
    ShowLiteral(where.empty()
                    ? "\nThe version of this operating system is not certified.\n"
                    : "\nThe version of this operating system is not certified.Check '" + where +
                          "' for a list of certified versions.\n");
    if (st->silent || st->no_console) ExitRun(true);
    // Any other first character asks again.
    for (;;) {
      ShowLiteral("\nDo you want to continue? (y/n) [n]: ");
      char c = 'n';
      if (!ReadAnswer(&c)) c = 'n';  // the end of input takes the default
      if (c == 'y' || c == 'Y') {
        ShowLiteral("The user has verified that the product can be installed on this platform. Continuing with the install...\n");
        return 2;
      }
      if (c == 'n' || c == 'N' || c == '\n' || c == '\r') {
        ShowLiteral("The user has verified that the product cannot be installed on this platform. Quitting the install...\n");
        ExitRun(true);
      }
    }
  }

  // NT 4 with Service Pack 6 and the Q246009 hotfix key present is reported as "Service Pack 6a",
  // so a parameter file can require "6a". No service pack is shown as "none" and fails.
  bool CheckServicePack(const std::string& value, const std::string& failure) {
    std::string actual = version.szCSDVersion;
    if (version.dwMajorVersion == 4 && actual == "Service Pack 6") {
      common::RegKey k;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009", 0,
                        KEY_QUERY_VALUE, k.receive()) == ERROR_SUCCESS) {
        actual += "a";
      }
    }
    ShowId("S_CHECKING_FOR_SERVICE_PACK");
    ShowLiteral(FileTextToUtf8(JoinAlternatives(value)));
    ShowId("S_ACTUAL", {actual.empty() ? std::string("none") : actual});
    return Verdict(ServicePackPasses(actual, value), failure);
  }

  // A failure's text is kept in collected, where HandleFailure or After shows it after the pass.
  bool Verdict(bool pass, const std::string& failure) {
    if (pass) {
      ShowId("S_SPASSED");
      return true;
    }
    if (!failure.empty()) Collect(failure);
    ShowId("S_SFAILED");
    return false;
  }

  // Returns false when the check failed.
  bool CheckColours(const std::string& value, const std::string& failure) {
    HDC dc = CreateCompatibleDC(nullptr);
    int bits = dc ? GetDeviceCaps(dc, BITSPIXEL) : 0;
    if (dc) DeleteDC(dc);
    ShowId("S_CHECKING_FOR_DISP_COL", {value});
    PrintConsoleText(LocalText("S_HIGHER_THAN", {value}));
    ShowId("S_ACTUAL", {ColourCountText(bits)});
    setup::Verdict v = ColourVerdict(bits, atof(value.c_str()));
    if (v == setup::Verdict::kNone) return true;
    return Verdict(v == setup::Verdict::kPass, failure);
  }

  // The MHz of processor 0 stays 0 when the key or value is missing or is not a DWORD. A
  // requirement of zero or less is not checked.
  bool CheckCpu(const std::string& value, const std::string& failure) {
    DWORD mhz = 0, size = sizeof mhz, type = 0;
    common::RegKey k;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\Description\\System\\CentralProcessor\\0", 0, KEY_QUERY_VALUE,
                      k.receive()) == ERROR_SUCCESS) {
      if (RegQueryValueExA(k.get(), "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &size) != ERROR_SUCCESS ||
          type != REG_DWORD) {
        mhz = 0;
      }
    }
    ShowId("S_CHECKING_FOR_CPU", {value});
    ShowId("S_ACTUAL_CPU", {static_cast<long long>(mhz)});
    int required = DecimalValue(value);
    if (required <= 0) return true;
    return Verdict(static_cast<long long>(mhz) >= required, failure);
  }

  // The swap checks never collect a failure text. A PagingFiles value over 1,024 bytes fails with
  // its own message.
  bool CheckSwap(const std::string& value) {
    double required = atof(value.c_str());
    if (!(required > 0)) {
      ShowId("S_INVALID_SWAP_SPACE_REQ");
      return Verdict(false, "");
    }
    common::RegKey k;
    char buf[1024];
    DWORD size = sizeof buf;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management",
                            0, KEY_QUERY_VALUE, k.receive());
    if (rc == ERROR_SUCCESS) {
      rc = RegQueryValueExA(k.get(), "PagingFiles", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
      k.reset();
    }
    if (rc == ERROR_MORE_DATA) {
      ShowId("S_REGISTRY_KEY_TOO_LARGE");
      return Verdict(false, "");
    }
    if (rc != ERROR_SUCCESS) {
      ShowId("S_FAILED_TO_OPEN_REGISTRY");
      return Verdict(false, "");
    }
    long long mb = PagingFilesMaxMb(std::string(buf, size));
    // From Windows 6 on, a sum of 0, as with entries that carry no sizes, falls back to the
    // available page file size, shifted from bytes to MB.
    if (mb == 0 && version.dwMajorVersion >= 6) {
      MEMORYSTATUSEX ms{};
      ms.dwLength = sizeof ms;
      if (GlobalMemoryStatusEx(&ms)) mb = static_cast<long long>(ms.ullAvailPageFile >> 20);
    }
    if (mb < required) {
      ShowId("S_FAIL_CHECKING_FOR_SWAP", {mb, value});
      return Verdict(false, "");
    }
    ShowId("S_CHECKING_FOR_SWAP", {value});
    ShowId("S_ACTUAL_SWAP", {mb});
    return Verdict(true, "");
  }

  // Returns 0 when the pass passed or had nothing to check, 1 when any check failed, and 3 when
  // Certify found no version list. A yes at Certify's prompt skips the required section. The
  // colour check runs only in a non-silent generic pass and the swap check only in the generic
  // pass. Every entry is checked even after a failure.
  int RunPass(Pass pass) {
    collected.clear();
    std::string section = pass == Pass::kGeneric ? "Generic Prereqs" : "";
    if (pass == Pass::kRequired) {
      int c = Certify();
      if (c == 1 || c == 3) return c;
      if (c == 2) return 0;
      section = required_section;
    } else if (pass == Pass::kOptional) {
      section = optional_section;
    }
    if (section.empty()) return 0;  // no section: nothing to check
    std::vector<std::pair<std::string, std::string>> entries;
    if (!IniReadSection(st->param_file, section, &entries)) return 0;
    bool failed = false;
    for (const auto& [key, value] : entries) {
      if (value.empty()) continue;
      if (key == "SERVICE_PACK") {
        failed |= !CheckServicePack(value, FailureText(key));
      } else if (key == "MIN_DISPLAY_COLORS" && pass == Pass::kGeneric && !st->silent) {
        failed |= !CheckColours(value, FailureText(key));
      } else if (key == "CPU") {
        failed |= !CheckCpu(value, FailureText(key));
      } else if (key == "SWAP_SPACE" && pass == Pass::kGeneric) {
        failed |= !CheckSwap(value);
      }
    }
    return failed ? 1 : 0;
  }

  // After a failed pass. A yes ends the checks (true); otherwise the
  // process ends.
  bool HandleFailure(Pass pass) {
    bool required = pass != Pass::kOptional;
    if (!collected.empty()) ShowLiteral(collected);
    if (required) {
      ShowId("S_FAILED_PRE_REQ_1");
      ShowId("S_FAILED_PRE_REQ_2");
      PrintConsoleText("\n\n");
    } else if (collected.empty()) {
      ShowId("S_FAILED_OPTIONAL");
    }
    if (st->silent || st->no_console) ExitRun(false);
    for (;;) {
      ShowId("S_CONTINUE");
      char c = 'n';
      if (!ReadAnswer(&c)) c = 'n';
      if (c == 'y' || c == 'Y') {
        if (required) ShowId("S_IGNORE_REQ_SYS_PREREQ");
        CloseInstallLog();
        return true;  // no further pass, no final line
      }
      if (c == 'n' || c == 'N' || c == '\n' || c == '\r') {
        ShowId("S_CONTINUE_NO");
        ExitRun(false);
      }
    }
  }

  // What follows a pass: the ignore texts, the execute-only exit, the
  // failure handling. True when the checks end here.
  bool After(Pass pass, int r) {
    if (st->ignore_prereqs && r != 0) {
      if (pass != Pass::kOptional) {
        ShowId("S_IGNORE_REQ_SYS_PREREQ");
      } else {
        std::string marker = LocalText("S_FAILED_PATCHES_1");
        ShowId(!marker.empty() && collected.find(marker) != std::string::npos ? "S_IGNORE_PATCH_SYS_PREREQ"
                                                                              : "S_IGNORE_OPT_SYS_PREREQ");
      }
    }
    if (st->execute_prereqs) {
      ShowLiteral(collected);
      ShowId("S_EXIT_MSG", {InstallLogPath()});
      CloseInstallLog();
      if (!st->silent && !st->no_console) {
        PrintConsoleText(LocalText("S_EXIT_CONTINUE"));
        fflush(stdout);
        getchar();
      }
      exit(-1);
    }
    return !st->ignore_prereqs && r == 1 && HandleFailure(pass);
  }

  // The passes in order; false when the user ended them early.
  bool RunPasses() {
    if (After(Pass::kGeneric, RunPass(Pass::kGeneric))) return false;
    if (!platform) return true;
    int r = RunPass(Pass::kRequired);
    if (After(Pass::kRequired, r)) return false;
    if (r == 0) ShowId("S_PRE_REQREQ_PASSED");
    return !After(Pass::kOptional, RunPass(Pass::kOptional));
  }

  // The version must be filled before any pass, because Certify, CheckServicePack and CheckSwap
  // read it. The log opens before any output. It is closed here, or earlier by a yes in
  // HandleFailure.
  void Run() {
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&version);
#pragma GCC diagnostic pop
    OpenInstallLog(st->temp_dir, st->timestamp, st->log_base);
    if (!RunPasses()) return;
    ShowLiteral("\n");
    CloseInstallLog();
  }
};

}  // namespace

// Starts with both section names and the collected text empty; the version is zeroed until Run
// fills it.
void RunSystemPrereqs(LauncherState* st, bool platform_prereqs) {
  Checks checks{st, platform_prereqs, "", "", "", {}};
  checks.Run();
}

}  // namespace setup
