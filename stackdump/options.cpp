#include "options.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "common/numbers.h"
#include "symbols.h"

namespace stackpeek {

namespace {

constexpr size_t kLongWord = 10239;
constexpr size_t kPathWord = 1023;

std::string Cut(const char* s, size_t max) {
  size_t n = strlen(s);
  return std::string(s, n > max ? max : n);
}

// The decimal value of the word's leading digits, 0 when there are none;
// a value past 64 bits gives the largest one.
uint64_t LeadingDecimal(const char* s) {
  common::DecimalOptions leading;
  leading.whole = false;
  common::DecimalResult r = common::ParseDecimal(s, UINT64_MAX, leading);
  return r.ok() || r.status == common::NumberStatus::kOverflow ? r.value : 0;
}

bool Is(const char* word, const char* sw) { return strcasecmp(word, sw) == 0; }

// A word that reached argv with '?' or a look-alike letter in place of a
// character the ANSI code page has no place for names another file,
// instance or thread than the one typed (or none).
bool Changed(const std::vector<bool>& changed, int i) { return size_t(i) < changed.size() && changed[size_t(i)]; }

ParseOutcome RefuseChanged(const char* sw, const char* word) {
  printf("%s%s%s holds characters outside the ANSI code page: it is not taken for what it names\n", sw,
         *sw ? " " : "", word);
  return ParseOutcome::kEnd;
}

// A folder to search (-h, -sym) that did not arrive as typed: said, and
// left out, as one whose characters were lost.
std::string FolderAsTyped(const char* sw, const char* word, bool changed) {
  if (!changed) return Cut(word, kPathWord);
  SayNeverSearched(sw, word);
  return std::string();
}

}  // namespace

Options& RunOptions() {
  static Options opt;
  return opt;
}

void PrintUsage() {
  static const char* const kLines[] = {
      "usage:",
      "  stackpeek  [-c] [-d] [-l] [-m] [-r ] [-h] [-t] [-freeze] [-thaw] [-s|-p|-f] [-cs -sym]",
      "           -c         dump CPU usage statistics",
      "           -d         dump thread call stack info",
      "           -l         enable full debug logging",
      "           -m         use map files (by default use debug sym info)",
      "           -freeze    freeze the process or specified thread",
      "           -thaw      thaw the process or specified thread",
      "           -r <file>  raw mode, no decode, optional raw output file",
      "           -h <home>  specify Drovix Home for MAP files",
      "           -t <proc>  name/tid of drovix background process to dump",
      "           -s <sid>   specify the drovix sid",
      "           -p <pid>   pid of process to dump",
      "           -f <file>  name of input file to translate",
      "           -cs        dump critical sections",
      "           -sym <dir> directory path where Microsoft Symbols downloaded",
  };
  for (const char* line : kLines) printf("%s\n", line);
}

ParseOutcome ParseCommandLine(int argc, char** argv, Options* opt,
                              const std::function<bool(const std::string&)>& open_raw_input,
                              const std::vector<bool>& changed) {
  for (int i = 1; i < argc; ++i) {
    const char* w = argv[i];
    bool has_value = i + 1 < argc;
    if (Changed(changed, i)) return RefuseChanged("", w);
    // The value of a switch that takes one, when it did not arrive as typed.
    bool value_changed = has_value && Changed(changed, i + 1);
    if (value_changed && (Is(w, "-t") || Is(w, "-s") || Is(w, "-p") || Is(w, "-f") ||
                          (Is(w, "-r") && argv[i + 1][0] != '-' && argv[i + 1][0] != '/'))) {
      return RefuseChanged(w, argv[i + 1]);
    }
    if (Is(w, "-?")) {
      return ParseOutcome::kHelp;
    } else if (Is(w, "-h")) {
      if (!has_value) return ParseOutcome::kUsage;
      opt->home = FolderAsTyped(w, argv[i + 1], value_changed);
      ++i;
    } else if (Is(w, "-c")) {
      opt->cpu_table = true;
    } else if (Is(w, "-d")) {
      opt->stack_dump = true;
    } else if (Is(w, "-l")) {
      opt->trace = true;
    } else if (Is(w, "-m")) {
      opt->map_mode = true;
    } else if (Is(w, "-old")) {
      opt->old_mode = true;
    } else if (Is(w, "-r")) {
      opt->raw_mode = true;
      if (has_value && argv[i + 1][0] != '-' && argv[i + 1][0] != '/') {
        opt->raw_output_base = Cut(argv[++i], kLongWord);
      }
    } else if (Is(w, "-t")) {
      if (!has_value) return ParseOutcome::kUsage;
      opt->selection = Cut(argv[++i], kLongWord);
      opt->selected = ThreadSelection::Of(LeadingDecimal(opt->selection.c_str()));
    } else if (Is(w, "-s")) {
      if (!has_value) return ParseOutcome::kUsage;
      opt->sid = Cut(argv[++i], kLongWord);
    } else if (Is(w, "-p")) {
      if (!has_value) return ParseOutcome::kUsage;
      uint64_t pid = LeadingDecimal(argv[++i]);
      opt->pid = pid > 0xFFFFFFFFu ? 0xFFFFFFFFul : static_cast<unsigned long>(pid);
    } else if (Is(w, "-sym")) {
      if (!has_value) return ParseOutcome::kUsage;
      opt->vendor_symbols = FolderAsTyped(w, argv[i + 1], value_changed);
      ++i;
    } else if (Is(w, "-cs")) {
      opt->critical_sections = true;
    } else if (Is(w, "-f")) {
      if (!has_value) return ParseOutcome::kUsage;
      // Whole: a longer name is refused when it is opened, not cut to the
      // name of another file.
      opt->raw_input = argv[++i];
      opt->raw_input_open = open_raw_input(opt->raw_input);
      if (!opt->raw_input_open) return ParseOutcome::kEnd;
    } else if (Is(w, "-freeze")) {
      opt->freeze = true;
    } else if (Is(w, "-thaw")) {
      opt->thaw = true;
    } else {
      return ParseOutcome::kUsage;
    }
  }
  return ParseOutcome::kOk;
}

}  // namespace stackpeek
