/*
 * Lists patchinfo's options, each table ended by a zero entry. It matches one argument against one
 * entry and answers with a match, no match, or a name whose value must come from the next
 * argument.
 */
#include "options.h"

const ksptchutl_option ksptchutl_help_options[] = {
    {'h', "help", 0},
    {0, nullptr, 0},
};

const ksptchutl_option ksptchutl_options[] = {
    {'c', "connect-string", 1},
    {'m', "mendkit", 0},
    {'p', "prompt", 0},
    {'d', "debug", 0},
    {0, nullptr, 0},
};

ksptchutl_match ksptchutl_match_option(const char* arg, const ksptchutl_option& opt, const char** value) {
  *value = nullptr;
  if (arg == nullptr || arg[0] != '-') return ksptchutl_match::kNone;
  const char* name = arg + 1;
  if (*name == '-') name++;
  const char* lng = opt.long_name;
  size_t matched = 0;
  while (name[matched] != 0 && name[matched] != '=' && lng[matched] != 0 && name[matched] == lng[matched]) matched++;
  // When the letter is also the long name's first letter, this counts as the short form only if
  // the next character leaves the long name. So "-cfoo" yields the value "foo", while "-co" is a
  // prefix that needs a value.
  const bool short_form =
      name[0] == opt.letter &&
      (opt.letter != lng[0] || (matched == 1 && name[1] != 0 && name[1] != '=' && name[1] != lng[1]));
  if (!opt.takes_value) return matched >= 1 && name[matched] == 0 ? ksptchutl_match::kMatched : ksptchutl_match::kNone;
  if (matched == 0) return ksptchutl_match::kNone;
  if (name[matched] == '=') {
    *value = name + matched + 1;
    return ksptchutl_match::kMatched;
  }
  if (short_form && name[1] != 0) {
    *value = name + 1;
    return ksptchutl_match::kMatched;
  }
  if (name[matched] == 0) return ksptchutl_match::kNeedsValue;
  return ksptchutl_match::kNone;
}
