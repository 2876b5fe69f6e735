#include "command_file.h"

#include <cstring>

namespace cmdlaunch {

namespace {

// One strtok step over `s` from `pos`: skips leading delimiters, returns
// the token and moves `pos` past the delimiter that ended it.
std::optional<std::string> NextToken(const std::string& s, size_t& pos, const char* delims) {
  while (pos < s.size() && strchr(delims, s[pos]) != nullptr) ++pos;
  if (pos >= s.size()) return std::nullopt;
  size_t end = s.find_first_of(delims, pos);
  std::string token = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  pos = end == std::string::npos ? s.size() : end + 1;
  return token;
}

// Whether a part of command from `start` up to a blank, or the whole of
// it, is a program: the system takes an unquoted name up to each blank in
// turn until one is found. A name that no command line can hold names no
// program that can start, nor does any longer one: the search ends there
// (else a long template without a program is searched once per blank, each
// time for a longer name).
bool NamesProgramWithin(const std::string& command, size_t start, const ProgramLookup& finds_program) {
  for (size_t end = command.find_first_of(" \t", start);; end = command.find_first_of(" \t", end + 1)) {
    const size_t length = (end == std::string::npos ? command.size() : end) - start;
    if (length >= kMaxCommandLine) return false;
    if (finds_program(command.substr(start, length))) return true;
    if (end == std::string::npos) return false;
  }
}

}  // namespace

LaunchLine ParseLaunchLine(const std::string& text) {
  LaunchLine line;
  size_t pos = 0;
  auto workdir = NextToken(text, pos, " \t");
  if (!workdir) return line;
  line.workdir = *workdir;
  auto file = NextToken(text, pos, " \t");
  if (!file) return line;
  line.command_file = *file;
  // Whatever follows the separator is passed on as it is, blanks too.
  if (pos < text.size()) line.extra = text.substr(pos);
  return line;
}

std::optional<std::string> ExtractTemplate(const std::string& file_text) {
  // The file is text: it ends at its first NUL byte.
  std::string text = file_text.substr(0, file_text.find('\0'));
  if (text.find(')') == std::string::npos) return std::nullopt;
  size_t pos = 0;
  if (!NextToken(text, pos, "(")) return std::nullopt;
  auto tmpl = NextToken(text, pos, ")");
  // Only a ")" ends a template: text that runs to the end of the file
  // is a template cut short, not a command.
  bool closed = tmpl && pos > 0 && pos <= text.size() && text[pos - 1] == ')';
  if (!closed) return std::nullopt;
  return tmpl;
}

std::string ComposeCommand(const std::string& tmpl, const std::optional<std::string>& extra) {
  if (!extra) return tmpl;
  return tmpl + " " + *extra;
}

std::optional<std::string> ExpandCommand(const std::string& tmpl, const std::optional<std::string>& extra,
                                         const EnvLookup& lookup, const ProgramLookup& finds_program) {
  std::string command = ExpandReferences(tmpl, lookup);
  size_t program = command.find_first_not_of(" \t");
  if (program == std::string::npos) return std::nullopt;
  // A program name in quotes ends at the closing quote, which must be the
  // template's own.
  if (command[program] == '"' && command.find('"', program + 1) == std::string::npos) return std::nullopt;
  if (extra && command[program] != '"' && !NamesProgramWithin(command, program, finds_program)) return std::nullopt;
  if (extra) command += ExpandReferences(" " + *extra, lookup);
  return command;
}

EnvLookup LookupWithinCommandLine(EnvLookup lookup, bool* too_long) {
  *too_long = false;
  size_t given = 0;
  return [lookup = std::move(lookup), too_long, given](const std::string& name) mutable -> std::optional<std::string> {
    if (*too_long) return std::nullopt;
    auto value = lookup(name);
    if (value) given += value->size();
    if (given >= kMaxCommandLine) {
      *too_long = true;
      return std::nullopt;
    }
    return value;
  };
}

std::string ExpandReferences(const std::string& command, const EnvLookup& lookup) {
  std::string out;
  bool literal = true;
  size_t pos = 0;
  while (pos <= command.size()) {
    size_t end = command.find('%', pos);
    std::string piece = command.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (literal) {
      out += piece;
    } else if (!piece.empty()) {
      if (auto value = lookup(piece)) out += *value;
    }
    if (end == std::string::npos) break;
    while (end < command.size() && command[end] == '%') ++end;
    pos = end;
    literal = !literal;
  }
  return out;
}

}  // namespace cmdlaunch
