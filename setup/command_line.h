// Reading the launcher's command line: the version probe, the valued
// options, the switch scan and the name=value words.
#pragma once

#include <string>
#include <vector>

#include "launcher_state.h"

namespace setup {

std::string UpperCaseCopy(const std::string& s);
// Every element but element 0 (the program's own path).
std::vector<std::string> TailOf(const std::vector<std::string>& argv);
// Every element followed by one blank.
std::string JoinArguments(const std::vector<std::string>& argv);
// True when " -VERSION " stands in the upper-cased "elem0 tail ".
bool IsVersionRun(const std::string& elem0, const std::string& tail);

// Value of option name in text, up to the next blank (word) or the next
// " -" (phrase); trimmed. False when the option is absent (dest unchanged).
// A value longer than kMaxText is refused: the option counts as absent.
bool GetWordOption(const std::string& name, const std::string& text, std::string* dest);
bool GetPhraseOption(const std::string& name, const std::string& text, std::string* dest);

void ReadValuedOptions(LauncherState* st);

// The time stamp names the temporary installer directory and the logs: it
// may hold no path separator, colon or other character a file name cannot
// hold, and may not end in a dot or a blank (the system drops them).
bool StampFitsFileName(const std::string& stamp);
// True when a blank-separated word of the stamp is a name=value word (the
// phrase rule takes such a word into the value).
bool StampTakesWord(const std::string& stamp);
// Where the element's Java options begin: its first "-J" that starts a
// word; npos when none does.
size_t JavaOptionStart(const std::string& element);
void ScanSwitches(LauncherState* st);

// Value of a BOOTSTRAP_LOC (jvm=false) or JVM_OPTIONS (jvm=true) word of
// element, read after that word's own name; false when it has none.
bool WordRuleValue(const std::string& element, bool jvm, std::string* value);
// PREREQ_CONFIG_LOCATION (mode 0) or FROM_LOCATION (mode 1) word.
void ParsePrereqConfigArg(std::string* dest, const std::string& element, int mode, bool debug);

// Directory of path ("." when it has no backslash; X:\ for a file at a
// drive root); dest unchanged for "".
void GetStartupDir(const std::string& path, std::string* dest);
void StripQuotes(std::string* text);
// The pieces of s between sep characters; empty pieces vanish (as strtok).
std::vector<std::string> SplitPieces(const std::string& s, char sep);
// The integer that text begins with, read as the runtime's atoi reads it
// (blanks, a sign, digits; 0 when there is no number), except that a value
// past the range of int stays at that end of the range instead of wrapping
// round to an unrelated number.
int DecimalValue(const std::string& text);

}  // namespace setup
