// patchinfo's option tables and the matcher that compares one argument
// with one entry. No dependencies, so that it can be tested on its own.
#pragma once

#include <cstdint>

struct ksptchutl_option {
  char letter;
  const char* long_name;
  int32_t takes_value;
};

enum class ksptchutl_match { kNone, kMatched, kNeedsValue };

// Matches "-x", "--x", prefixes of the long name, "=value" and, in the
// short form, a value attached to the letter. For kMatched with a value
// option, *value points into arg.
ksptchutl_match ksptchutl_match_option(const char* arg, const ksptchutl_option& opt, const char** value);

extern const ksptchutl_option ksptchutl_help_options[];
extern const ksptchutl_option ksptchutl_options[];
