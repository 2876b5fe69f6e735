// The launcher's own text handling: its command line, the command template
// in a command file, and environment references. No windows.h.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace cmdlaunch {

// The most characters a command line can hold, its closing NUL included.
constexpr size_t kMaxCommandLine = 32767;

// The command line after the program name: words separated by blanks or
// tabs, without quoting.
struct LaunchLine {
  std::string workdir;                 // first word; empty when none
  std::string command_file;            // second word; empty when none
  std::optional<std::string> extra;    // after the separator that ends the second word
};
LaunchLine ParseLaunchLine(const std::string& text);

// The template: the text between the first "(" and the next ")" after it,
// cut the way the command-file format has always been cut (a file whose
// text begins with "(" has its template only after the next "(" that
// follows other text). No ")" after the "(": no template.
std::optional<std::string> ExtractTemplate(const std::string& file_text);

// The command: the template, then one blank and the extra text if any.
std::string ComposeCommand(const std::string& tmpl, const std::optional<std::string>& extra);

// Splits at every run of "%" and takes the pieces alternately as literal
// text and as variable names, beginning with literal text at the very
// start (so "%A% b" begins with an empty literal and expands A). An unset
// variable gives nothing; no "%" remains.
using EnvLookup = std::function<std::optional<std::string>(const std::string&)>;
std::string ExpandReferences(const std::string& command, const EnvLookup& lookup);

// `lookup`, until the values it has given come to more characters than a
// command line holds (32,766): from then on it gives nothing and sets
// `*too_long`. Every value ends up in the command, which can then no longer
// start; a file that refers to a long variable thousands of times is not
// expanded into gigabytes first.
EnvLookup LookupWithinCommandLine(EnvLookup lookup, bool* too_long);

// Whether a name is found the way the system finds a program to start.
using ProgramLookup = std::function<bool(const std::string&)>;

// The command that is run: the template and the extra text (one blank
// between them), the references of each expanded on its own, so that the
// extra text can neither close a reference the template left open nor
// stand in for a program the template does not name. Nothing when the
// expanded template is empty or only blanks, or opens a quote around its
// program name that it does not close, or, with extra text, names its
// program without quotes and no part of it up to a blank (or the whole of
// it) is a program that `finds_program` finds: the system, which takes an
// unquoted name up to each blank in turn, would go on into the extra text.
// For a template whose references are all closed this is
// ExpandReferences(ComposeCommand(...)).
std::optional<std::string> ExpandCommand(const std::string& tmpl, const std::optional<std::string>& extra,
                                         const EnvLookup& lookup, const ProgramLookup& finds_program);

}  // namespace cmdlaunch
