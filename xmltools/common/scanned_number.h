// A number on the command line as the runtime's formatted input reads
// "%u" and "%d": leading white space, a sign, digits, and the rest of the
// text ignored; refused (false) when no digit follows and when it does not
// fit in 32 bits (up to 4294967295, down to -2147483648), so that it never
// wraps round to a small number.
#pragma once

#include <cstdint>

#include "common/numbers.h"

namespace xmltext {

inline bool ScannedNumber(const char* text, uint64_t* magnitude, bool* negative) {
  common::DecimalOptions options;
  options.skip_space = true;
  options.sign = true;
  options.whole = false;
  options.max_negative = 0x80000000ull;
  common::DecimalResult r = common::ParseDecimal(text, 0xFFFFFFFFull, options);
  if (!r.ok()) return false;
  *magnitude = r.value;
  *negative = r.negative;
  return true;
}

}  // namespace xmltext
