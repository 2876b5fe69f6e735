// The run options, read once from the command line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "selection.h"

namespace stackpeek {

struct Options {
  bool cpu_table = false;
  bool stack_dump = false;
  bool trace = false;
  bool map_mode = false;
  bool raw_mode = false;
  std::string raw_output_base;
  bool old_mode = false;
  std::string home;          // -h
  std::string selection;     // -t
  ThreadSelection selected;
  std::string sid;           // -s
  unsigned long pid = 0;     // -p
  std::string raw_input;     // -f (name)
  bool raw_input_open = false;
  bool critical_sections = false;
  std::string vendor_symbols;  // -sym
  bool freeze = false;
  bool thaw = false;
};

// kHelp: -? asked for the usage text; kUsage: the words were wrong.
enum class ParseOutcome { kOk, kHelp, kUsage, kEnd };

// Reads the words after the program name. open_raw_input is called for -f at
// once and returns false when the file cannot be opened (it prints why).
// changed[i] tells that argv[i] is not the word that was typed (the ANSI
// code page had no place for one of its characters): such a word is
// refused (kEnd), except a folder of -h or -sym, which is said and left
// out.
ParseOutcome ParseCommandLine(int argc, char** argv, Options* opt,
                              const std::function<bool(const std::string&)>& open_raw_input,
                              const std::vector<bool>& changed = {});

void PrintUsage();

// The process-wide options of the run.
Options& RunOptions();

}  // namespace stackpeek
