/*
 * Turns the argument list into Options: an optional -s that turns off name printing, an optional
 * -b or -r mode, then a source and an optional destination. In copy mode only, these may be
 * followed by an append marker or by one or two sizes in kilobytes. A switch is written with '-'
 * or '/', in either case. Any shape that does not fit returns false, so the caller shows the usage
 * text.
 */
#include "command_line.h"

#include <cctype>

#include "common/numbers.h"

namespace rawcopy {

const char kUsageText[] =
    "RAWCOPY v2.0\n"
    "Usage:\n"
    "    rawcopy from_file [to_file [a | size_1 [size_n]]]\n"
    "    rawcopy -b from_file to_drive\n"
    "    rawcopy -r from_drive to_dir\n";

namespace {

bool IsSwitch(const std::string& arg, char letter) {
  // Exactly two characters long, and the letter is lower-cased before the test, so callers must
  // pass it in lower case.
  return arg.size() == 2 && (arg[0] == '-' || arg[0] == '/') &&
         std::tolower(static_cast<unsigned char>(arg[1])) == letter;
}

}  // namespace

bool ParseKilobytes(const std::string& text, uint64_t* bytes) {
  // Refused past the limit: a byte count must fit 64 bits.
  common::DecimalResult kb = common::ParseDecimal(text, kNoLimit / 1024);
  if (!kb.ok() || kb.value == 0) return false;
  *bytes = kb.value * 1024;
  return true;
}

bool ParseCommandLine(const std::vector<std::string>& args, Options* options) {
  size_t i = 0;
  if (args.empty()) return false;
  if (IsSwitch(args[0], 's')) {
    options->print_names = false;
    ++i;
    // A lone -s leaves no source, so the usage text is due.
    if (i == args.size()) return false;
  }
  if (IsSwitch(args[i], 'b')) {
    options->mode = Mode::kBackup;
    ++i;
  } else if (IsSwitch(args[i], 'r')) {
    options->mode = Mode::kRestore;
    ++i;
  }
  size_t rest = args.size() - i;
  if (options->mode == Mode::kCopy) {
    // Copy takes one to four names; backup and restore take one or two.
    if (rest == 0 || rest > 4) return false;
  } else if (rest == 0 || rest > 2) {
    return false;
  }
  options->source = args[i];
  options->source_arg = i;
  if (rest >= 2) {
    options->destination = args[i + 1];
    options->destination_arg = i + 1;
    options->has_destination = true;
  }
  if (rest >= 3) {
    const std::string& size_1 = args[i + 2];
    // Any third argument starting with a or A means append, and a fourth is then ignored.
    if (size_1[0] == 'a' || size_1[0] == 'A') {
      options->append = true;
    } else {
      if (!ParseKilobytes(size_1, &options->first_limit)) return false;
      // One size sets every piece: "100" gives 102400 bytes for the first piece and for each later
      // one.
      options->later_limit = options->first_limit;
      if (rest == 4 && !ParseKilobytes(args[i + 3], &options->later_limit)) return false;
    }
  }
  return true;
}

}  // namespace rawcopy
