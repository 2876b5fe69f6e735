/*
 * Reads the launcher's argument vector into LauncherState. ReadValuedOptions finds option values
 * in the joined tail, and ScanSwitches walks each element after the first. ScanSwitches cuts off
 * any -J Java option text and applies every matching row of the switch table through ApplySwitch,
 * which sets flags and parses name=value path words. Helpers upper-case, join and split strings,
 * read clamped decimals and strip quotes. Values longer than kMaxText are refused rather than
 * shortened.
 */
#include "command_line.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ini_reader.h"
#include "messages.h"
#include "paths.h"
#include "common/numbers.h"

namespace setup {

// Only ASCII letters change; other bytes, including those from 0x80, stay as they are.
std::string UpperCaseCopy(const std::string& s) {
  std::string u = s;
  for (char& c : u) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return u;
}

std::vector<std::string> TailOf(const std::vector<std::string>& argv) {
  return argv.size() > 1 ? std::vector<std::string>(argv.begin() + 1, argv.end()) : std::vector<std::string>();
}

// Each argument is followed by a blank, so {"a", "b"} gives "a b ".
std::string JoinArguments(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& a : argv) out += a + " ";
  return out;
}

// Blanks on both sides make -version match only as a whole word, in any case; "-Versions" does not
// match.
bool IsVersionRun(const std::string& elem0, const std::string& tail) {
  return UpperCaseCopy(elem0 + " " + tail + " ").find(" -VERSION ") != std::string::npos;
}

// Empty pieces are dropped: "a::b:" gives {"a", "b"}, and "::" gives none.
std::vector<std::string> SplitPieces(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = s.find(sep, i);
    if (j == std::string::npos) j = s.size();
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Setting INT_MAX + 1 as the negative limit lets "-2147483648" reach INT_MIN. Any status other
// than success or overflow gives 0.
int DecimalValue(const std::string& text) {
  common::DecimalOptions options;
  options.skip_space = true;
  options.sign = true;
  options.whole = false;
  options.max_negative = static_cast<uint64_t>(INT_MAX) + 1;
  common::DecimalResult r = common::ParseDecimal(text, INT_MAX, options);
  // Past the range: the value stays at that end of it.
  if (r.status != common::NumberStatus::kOk && r.status != common::NumberStatus::kOverflow) return 0;
  return r.negative ? static_cast<int>(-static_cast<long long>(r.value)) : static_cast<int>(r.value);
}

namespace {

// Finds the first occurrence of name anywhere in text, case-sensitively, and skips one blank. The
// value ends at end_mark, searched from one past the name, or at the end of text. With " " as
// end_mark, -paramFile "C:\a b\p.ini" -x gives "C:\a b\p.ini" with its quotes kept. A value over
// kMaxText returns false and leaves dest unchanged.
bool GetOption(const std::string& name, const std::string& text, const char* end_mark,
               std::string* dest) {
  if (text.empty()) return false;
  size_t at = text.find(name);
  if (at == std::string::npos) return false;
  size_t start = at + name.size();
  size_t end = std::string::npos;
  size_t open = start < text.size() && text[start] == ' ' ? start + 1 : start;
  size_t close = open < text.size() && text[open] == '"' ? text.find('"', open + 1) : std::string::npos;
  if (close != std::string::npos && std::string(end_mark) == " ") {
    // A quoted word is a path that may hold blanks: it ends at its closing
    // quote (the quotes stay in the value, for the caller to remove).
    end = close + 1;
  } else if (start + 1 <= text.size()) {
    end = text.find(end_mark, start + 1);
  }
  std::string value = end == std::string::npos ? text.substr(start) : text.substr(start, end - start);
  TrimInPlace(&value);
  if (value.size() > kMaxText) return false;
  *dest = value;
  return true;
}

}  // namespace

bool GetWordOption(const std::string& name, const std::string& text, std::string* dest) {
  return GetOption(name, text, " ", dest);
}

// A phrase may hold blanks and ends at the next " -", so "-timestamp a b -x" gives "a b".
bool GetPhraseOption(const std::string& name, const std::string& text, std::string* dest) {
  return GetOption(name, text, " -", dest);
}

void ReadValuedOptions(LauncherState* st) {
  // The tail only: the program's own path is no option of this run.
  std::string joined = JoinArguments(TailOf(st->argv));
  // -rtimestamp, read below, overrides this value. Likewise -shipHomeLoc overrides -rstartupLoc,
  // since both write startup_option.
  GetPhraseOption("-timestamp", joined, &st->timestamp);
  GetWordOption("-paramFile", joined, &st->param_file);
  if (joined.find("-rscratchPath") != std::string::npos) {
    // Given but empty or too long: the launcher refuses it, never ignores it.
    GetPhraseOption("-rscratchPath", joined, &st->rscratch_value);
    st->rscratch = true;
  }
  // Unlike -rscratchPath, rstartup is set only when a value was read.
  if (joined.find("-rstartupLoc") != std::string::npos &&
      GetPhraseOption("-rstartupLoc", joined, &st->startup_option)) {
    st->rstartup = true;
  }
  if (joined.find("-rtimestamp") != std::string::npos) GetPhraseOption("-rtimestamp", joined, &st->timestamp);
  if (joined.find("-jreLoc") != std::string::npos && GetWordOption("-jreLoc", joined, &st->java_home)) {
    st->java_home_known = true;
  }
  if (joined.find("-shipHomeLoc") != std::string::npos &&
      GetWordOption("-shipHomeLoc", joined, &st->startup_option)) {
    st->shiphome = true;
  }
}

// The test for values below 0x20 comes first, so NUL never reaches strchr, which would match its
// terminator. For example, "run 1." and "a:b" are refused, while an empty stamp fits.
bool StampFitsFileName(const std::string& stamp) {
  for (unsigned char c : stamp) {
    if (c < 0x20 || strchr("\\/:*?\"<>|", c)) return false;
  }
  // The system drops dots and blanks at the end of a name, but not in the
  // long form of a path below it: the name would stand for two places.
  return stamp.empty() || (stamp.back() != '.' && stamp.back() != ' ');
}

// True when a blank is followed later by '=': "a b=c" gives true, "a=b c" gives false.
bool StampTakesWord(const std::string& stamp) {
  size_t blank = stamp.find(' ');
  return blank != std::string::npos && stamp.find('=', blank) != std::string::npos;
}

// name must be upper case. The position also fits element, because upper-casing keeps its length.
size_t WordStart(const std::string& element, const char* name) {
  return UpperCaseCopy(element).find(name);
}

namespace {

// A path written as a name=value word: in quotes, it ends at the closing
// quote; otherwise before the next switch (" -") that follows it, since
// the whole tail is one element. Written last, it runs to the end.
std::string PathWordValue(const std::string& v) {
  if (!v.empty() && v[0] == '"') {
    size_t close = v.find('"', 1);
    if (close != std::string::npos) return v.substr(1, close - 1);
    // With an unclosed quote, the value is kept whole, quote included.
    return v;
  }
  // Example: C:\x y -silent gives C:\x y.
  size_t next = v.find(" -");
  std::string out = next == std::string::npos ? v : v.substr(0, next);
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

bool WordRuleValue(const std::string& element, bool jvm, std::string* value) {
  // The value follows the word's own name and its '=': another name=value
  // word before it says nothing about this one.
  size_t at = WordStart(element, jvm ? "JVM_OPTIONS" : "BOOTSTRAP_LOC");
  if (at == std::string::npos) return false;
  size_t after = element.find('=', at);
  if (after == std::string::npos) return false;
  std::string rest = element.substr(after + 1);
  std::string v;
  // JVM_OPTIONS values are delimited by double quotes and BOOTSTRAP_LOC values by '=', so a path
  // holding '=' is cut there. JVM_OPTIONS="-Xmx512m -Dx=1" -silent gives -Xmx512m -Dx=1, and
  // BOOTSTRAP_LOC=C:\b -silent gives C:\b. On failure, value is left unchanged.
  char delim = jvm ? '"' : '=';
  size_t i = 0;
  while (i < rest.size() && rest[i] == delim) ++i;
  if (i >= rest.size()) return false;
  size_t j = rest.find(delim, i);
  v = rest.substr(i, j == std::string::npos ? std::string::npos : j - i);
  if (!jvm) v = PathWordValue(v);
  if (!v.empty() && v[0] == '"') v.erase(0, 1);
  size_t k = v.size();
  while (k > 0 && v[k - 1] == ' ') --k;
  if (k > 0 && v[k - 1] == '"') v.resize(k - 1);
  if (v.size() > kMaxText) return false;
  *value = v;
  return true;
}

void ParsePrereqConfigArg(std::string* dest, const std::string& element, int mode, bool debug) {
  size_t at = WordStart(element, mode == 1 ? "FROM_LOCATION" : "PREREQ_CONFIG_LOCATION");
  if (at == std::string::npos) return;
  // pieces[1] is the text between the first and second '=' after the name.
  std::vector<std::string> pieces = SplitPieces(element.substr(at), '=');
  if (pieces.size() < 2) return;
  std::string value = PathWordValue(pieces[1]);
  if (!value.empty() && value[0] == '"') value.erase(0, 1);
  if (!value.empty() && value.back() == '"') value.pop_back();
  if (mode == 1 && !value.empty()) {
    size_t slash = value.rfind('\\');
    std::string dir = slash == std::string::npos ? value : value.substr(0, slash);
    value = dir + "\\prereq";
  }
  if (value.size() > kMaxText) return;  // a cut path could name another directory
  std::string full;
  // When MakeAbsolute fails, the value is stored as given, and a perror line is printed only under
  // debug.
  if (MakeAbsolute(value, &full)) {
    *dest = full;
  } else {
    if (debug) perror(LocalText("S_ERABS_PATH", {value}).c_str());
    *dest = value;
  }
}

namespace {

enum class Sw {
  PreClone, UpdateNodeList, AttachHome, InstallAddOns, AttachSuite, Relink, Cleanup,
  SaveInventory, RemoveHome, BootstrapOnly, NoBootstrap, BootstrapLoc, JvmOptions, PrintTime,
  DetachHome, DetachSuite, SuiteDeinstall, UpdateHomeDeps, AddNode, PrereqChecker, Silent,
  WaitForCompletion, NoWait, NoCleanup, TestAutoUpdates, Help, PrereqLogLoc, ScratchPath,
  Debug, Memory, IgnorePrereqs, ExecutePrereqs, NoConsole, PrereqConfigLoc, OneClick,
  FromLocation,
};

// text is upper case, and whole rows must equal the entire element. silent rows also set
// st->silent. A non-null log_base replaces the log name, so when one element matches several rows,
// the last in table order wins.
struct SwitchRow {
  const char* text;
  bool whole;
  Sw sw;
  bool silent;
  const char* log_base;
};

constexpr SwitchRow kSwitches[] = {
    {"-PRECLONESETUP", false, Sw::PreClone, false, nullptr},
    {"-UPDATENODELIST", false, Sw::UpdateNodeList, true, "\\UpdateNodeList"},
    {"-ATTACHHOME", false, Sw::AttachHome, true, "\\AttachHome"},
    {"-INSTALLADDONS", false, Sw::InstallAddOns, true, "\\InstallAddOn"},
    {"-ATTACHSUITE", false, Sw::AttachSuite, true, "\\AttachSuite"},
    {"-RELINK", false, Sw::Relink, true, nullptr},
    {"-CLEANUP", false, Sw::Cleanup, false, "\\Cleanup"},
    {"-SAVEINVENTORY", false, Sw::SaveInventory, false, "\\SaveInventory"},
    {"-REMOVEHOME", false, Sw::RemoveHome, false, "\\RemoveHome"},
    {"-BOOTSTRAPONLY", false, Sw::BootstrapOnly, true, nullptr},
    {"-NOBOOTSTRAP", false, Sw::NoBootstrap, false, nullptr},
    {"BOOTSTRAP_LOC", false, Sw::BootstrapLoc, false, nullptr},
    {"JVM_OPTIONS", false, Sw::JvmOptions, false, nullptr},
    {"-PRINTTIME", false, Sw::PrintTime, false, nullptr},
    {"-DETACHHOME", false, Sw::DetachHome, true, "\\DetachHome"},
    {"-DETACHSUITE", false, Sw::DetachSuite, true, "\\DetachSuite"},
    {"-SUITEDEINSTALL", false, Sw::SuiteDeinstall, true, "\\SuiteDeinstall"},
    {"-UPDATEHOMEDEPS", false, Sw::UpdateHomeDeps, true, "\\UpdateHomeDeps"},
    {"-ADDNODE", false, Sw::AddNode, false, nullptr},
    {"-PREREQCHECKER", false, Sw::PrereqChecker, false, nullptr},
    {"-SILENT", false, Sw::Silent, true, nullptr},
    {"-WAITFORCOMPLETION", false, Sw::WaitForCompletion, false, nullptr},
    {"-NOWAIT", false, Sw::NoWait, false, nullptr},
    {"-NOCLEANUPONEXIT", false, Sw::NoCleanup, false, nullptr},
    {"-TESTFORAUTOUPDATES", false, Sw::TestAutoUpdates, false, nullptr},
    {"-HELP", true, Sw::Help, true, nullptr},
    {"-H", true, Sw::Help, true, nullptr},
    {"-PREREQLOGLOC", true, Sw::PrereqLogLoc, false, nullptr},
    {"-SCRATCHPATH", true, Sw::ScratchPath, false, nullptr},
    {"-DEBUG", false, Sw::Debug, false, nullptr},
    {"-MEMORY", false, Sw::Memory, false, nullptr},
    {"-IGNORESYSPREREQS", false, Sw::IgnorePrereqs, false, nullptr},
    {"-EXECUTESYSPREREQS", false, Sw::ExecutePrereqs, false, nullptr},
    {"-NOCONSOLE", false, Sw::NoConsole, false, nullptr},
    {"PREREQ_CONFIG_LOCATION", false, Sw::PrereqConfigLoc, false, nullptr},
    {"-ONECLICK", false, Sw::OneClick, false, nullptr},
    {"FROM_LOCATION", false, Sw::FromLocation, false, nullptr},
};

// Applies one matched row; returns true when the next element is consumed.
bool ApplySwitch(LauncherState* st, const SwitchRow& row, size_t index) {
  std::string& element = st->argv[index];
  if (row.silent) st->silent = true;
  if (row.log_base) st->log_base = row.log_base;
  // -prereqLogLoc and -scratchPath take the next element and skip it, even when it exceeds
  // kMaxText and is dropped. As the last element, they take nothing.
  bool has_next = index + 1 < st->argv.size();
  switch (row.sw) {
    case Sw::PreClone: st->op_preclone = true; break;
    case Sw::UpdateNodeList: st->op_update_node_list = true; break;
    case Sw::AttachHome: st->op_attach_home = true; break;
    case Sw::InstallAddOns: st->op_install_addons = true; break;
    case Sw::AttachSuite: st->op_attach_suite = true; break;
    case Sw::Relink: st->op_relink = true; break;
    case Sw::Cleanup: st->op_cleanup = true; break;
    case Sw::SaveInventory: st->op_save_inventory = true; break;
    case Sw::RemoveHome: st->op_remove_home = true; break;
    case Sw::BootstrapOnly: st->bootstrap_only = true; break;
    case Sw::NoBootstrap: st->no_bootstrap = true; break;
    case Sw::BootstrapLoc: WordRuleValue(element, false, &st->bootstrap_loc); break;
    case Sw::JvmOptions: WordRuleValue(element, true, &st->jvm_options); break;
    case Sw::PrintTime: st->print_time = true; break;
    case Sw::DetachHome: st->op_detach_home = true; break;
    case Sw::DetachSuite: st->op_detach_suite = true; break;
    case Sw::SuiteDeinstall: st->op_suite_deinstall = true; break;
    case Sw::UpdateHomeDeps: st->op_update_home_deps = true; break;
    case Sw::AddNode: st->op_add_node = true; break;
    case Sw::PrereqChecker:
      st->prereq_checker = true;
      st->product_label = "Prerequisite Checker";
      break;
    case Sw::Silent: break;
    case Sw::WaitForCompletion: st->wait_for_completion = true; break;
    case Sw::NoWait: st->no_wait = true; break;
    case Sw::NoCleanup: st->no_cleanup = true; break;
    case Sw::TestAutoUpdates: st->test_auto_updates = true; break;
    case Sw::Help: st->help = true; break;
    case Sw::PrereqLogLoc:
      if (has_next) {
        if (st->argv[index + 1].size() <= kMaxText) st->log_override = st->argv[index + 1];
        return true;
      }
      break;
    case Sw::ScratchPath:
      if (has_next) {
        if (st->argv[index + 1].size() <= kMaxText) st->scratch_path = st->argv[index + 1];
        return true;
      }
      break;
    case Sw::Debug: st->debug = true; break;
    case Sw::Memory: st->memory = true; break;
    case Sw::IgnorePrereqs: st->ignore_prereqs = true; break;
    case Sw::ExecutePrereqs: st->execute_prereqs = true; break;
    case Sw::NoConsole: st->no_console = true; break;
    case Sw::PrereqConfigLoc:
      // PREREQ_CONFIG_LOCATION overrides an earlier FROM_LOCATION, and a later FROM_LOCATION is
      // ignored once a location is set.
      ParsePrereqConfigArg(&st->prereq_config_loc, element, 0, st->debug);
      st->prereq_from_location = false;
      break;
    case Sw::OneClick: st->op_oneclick = true; break;
    case Sw::FromLocation:
      if (st->prereq_config_loc.empty()) {
        ParsePrereqConfigArg(&st->prereq_config_loc, element, 1, st->debug);
        st->prereq_from_location = true;
      }
      break;
  }
  return false;
}

}  // namespace

namespace {

// The first occurrence of text in element that begins a word: at the
// start, after a blank, or opening a quoted word. Inside a path (a folder
// named X-Java or db-cleanup) it begins nothing.
size_t WordStartOf(const std::string& element, const char* text) {
  for (size_t at = element.find(text); at != std::string::npos; at = element.find(text, at + 1)) {
    size_t before = at;
    // A quote just before the match is stepped over, and both blank and tab start words.
    // "C:\X-Java" gives no match, while "-SILENT after a quote does match.
    if (before > 0 && element[before - 1] == '"') --before;
    if (before == 0 || element[before - 1] == ' ' || element[before - 1] == '\t') return at;
  }
  return std::string::npos;
}

bool StartsAWord(const std::string& element, const char* text) {
  return WordStartOf(element, text) != std::string::npos;
}

}  // namespace

size_t JavaOptionStart(const std::string& element) { return WordStartOf(element, "-J"); }

void ScanSwitches(LauncherState* st) {
  // Element 0 is the program's own path: a folder named like a switch or
  // holding "-J" says nothing about this run.
  for (size_t i = 1; i < st->argv.size(); ++i) {
    // upper is taken before the -J text and the -shipHomeLoc words are cut from element, so switch
    // matching still sees them. Only the values that ApplySwitch parses come from the cut element.
    std::string upper = UpperCaseCopy(st->argv[i]);
    // Ends as the upper form of the last element scanned, never of a skipped one.
    st->last_upper = upper;
    std::string& element = st->argv[i];
    // A case-sensitive test on the start of the element only.
    if (element.compare(0, 17, "-J-Xbootclasspath") == 0) st->bootclasspath_flag = true;
    size_t j = JavaOptionStart(element);
    if (j != std::string::npos) {
      st->j_text = element.substr(j + 2);
      st->has_j_text = true;
      // Everything from "-J" on is removed from element, and a -J in a later element replaces
      // j_text.
      element.resize(j);
      if (st->j_text.find("-mx") != std::string::npos) st->mx_flag = true;
    }
    // Removes "-shipHomeLoc <value>" from element so that its path feeds no switch value.
    if (st->shiphome) {
      std::string cut = "-shipHomeLoc " + st->startup_option;
      size_t at = element.find(cut);
      if (at != std::string::npos) element.erase(at, cut.size());
    }
    bool skip = false;
    for (const SwitchRow& row : kSwitches) {
      // A switch begins a word; the name=value words are found anywhere.
      bool hit = row.whole                ? upper == row.text
                 : row.text[0] == '-' ? StartsAWord(upper, row.text)
                                      : upper.find(row.text) != std::string::npos;
      if (hit && ApplySwitch(st, row, i)) skip = true;
    }
    // The element that ApplySwitch took as a value is not scanned.
    if (skip) ++i;
  }
}

// Strips a leading ".\" and cuts at the last backslash: "a\b\c.exe" gives "a\b", "C:\setup.exe"
// gives "C:\", and "setup.exe" gives ".". An empty path keeps dest, or sets "." when dest is
// empty.
void GetStartupDir(const std::string& path, std::string* dest) {
  if (path.empty()) {
    if (dest->empty()) *dest = ".";
    return;
  }
  std::string p = path;
  if (p.compare(0, 2, ".\\") == 0) p.erase(0, 2);
  size_t slash = p.rfind('\\');
  if (slash == 2 && p[1] == ':') ++slash;  // a drive root keeps its backslash
  *dest = slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}

// Acts only when the text ends in a quote: "C:\a" and C:\a" both give C:\a, while "C:\a stays as
// it is.
void StripQuotes(std::string* text) {
  if (text->empty() || text->back() != '"') return;
  text->pop_back();
  if (!text->empty() && (*text)[0] == '"') text->erase(0, 1);
}

}  // namespace setup
