// Decimal numbers read from outside input (command lines, settings, file
// fields), bounded by a maximum the caller gives. No Windows headers: this
// builds natively for fuzzing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace common {

enum class NumberStatus {
  kOk,
  kEmpty,        // nothing to read (with skip_space: blanks only)
  kNotANumber,   // no digit where one must be, or (whole) text after the digits
  kOverflow,     // the digits make more than the maximum
};

struct DecimalOptions {
  bool skip_space = false;  // leading blanks, tabs and line breaks are passed over
  bool sign = false;        // one '+' or '-' may stand before the digits
  bool whole = true;        // the digits must end the text; else reading stops at the first non-digit
  // With sign: the largest magnitude a '-' number may have (for a signed
  // range, which holds one more below than above). Unset: the maximum.
  std::optional<uint64_t> max_negative;
};

struct DecimalResult {
  NumberStatus status = NumberStatus::kEmpty;
  // kOk: the magnitude read. kOverflow: the maximum that applied, for a
  // caller that stops at its limit. Otherwise 0.
  uint64_t value = 0;
  bool negative = false;  // a '-' was read (the value is the magnitude)
  // Characters taken: blanks, sign and every digit, also on overflow (all
  // the digits are read, so that a caller that stops at its limit goes on
  // after them). 0 when no digit was read.
  size_t used = 0;

  bool ok() const { return status == NumberStatus::kOk; }
};

// Reads a decimal number: digits 0-9 only (no hex, no exponent, no
// grouping). Any number up to the maximum, 0 and UINT64_MAX included, is
// read exactly; one above it is kOverflow, never a wrapped value.
inline DecimalResult ParseDecimal(std::string_view text, uint64_t max, const DecimalOptions& options = {}) {
  DecimalResult r;
  size_t i = 0;
  if (options.skip_space) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v')) {
      ++i;
    }
  }
  if (i == text.size()) return r;  // kEmpty
  if (options.sign && (text[i] == '+' || text[i] == '-')) r.negative = text[i++] == '-';
  uint64_t limit = r.negative && options.max_negative ? *options.max_negative : max;
  size_t first_digit = i;
  uint64_t v = 0;
  bool over = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    unsigned digit = static_cast<unsigned>(text[i] - '0');
    if (over || limit < digit || v > (limit - digit) / 10) {
      over = true;
      continue;
    }
    v = v * 10 + digit;
  }
  if (i == first_digit || (options.whole && i != text.size())) {
    r.status = NumberStatus::kNotANumber;
    r.negative = false;
    return r;
  }
  r.used = i;
  if (over) {
    r.status = NumberStatus::kOverflow;
    r.value = limit;
  } else {
    r.status = NumberStatus::kOk;
    r.value = v;
  }
  return r;
}

}  // namespace common
