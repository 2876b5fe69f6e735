/*
 * Tests ParseDecimal, which reads an unsigned decimal number against a caller's maximum and
 * reports a status, the value, how many characters it used and whether a minus sign was read. The
 * first test runs a table of whole-text cases under default options. The later tests set
 * DecimalOptions to parse only the leading digits, or to allow blanks and a sign. On overflow the
 * value is clamped to the limit that applies, and used still covers every digit.
 */
#include "common/numbers.h"

#include <gtest/gtest.h>

namespace {

using common::DecimalOptions;
using common::NumberStatus;
using common::ParseDecimal;

// One table row: the input, the maximum passed in, and the status, value and character count
// expected back.
struct Case {
  const char* text;
  uint64_t max;
  NumberStatus status;
  uint64_t value;
  size_t used;
};

// Leading zeros never count toward overflow: the 45-character row still parses to UINT64_MAX.
// Rejected text reports value 0 and used 0, not a partial parse.
TEST(ParseDecimal, DigitsOnlyUpToTheMaximum) {
  const uint64_t all = UINT64_MAX;
  const Case cases[] = {
      {"", all, NumberStatus::kEmpty, 0, 0},
      {"0", all, NumberStatus::kOk, 0, 1},
      {"007", all, NumberStatus::kOk, 7, 3},
      {"4294967295", all, NumberStatus::kOk, 4294967295ull, 10},
      {"4294967296", all, NumberStatus::kOk, 4294967296ull, 10},  // past 32 bits
      {"18446744073709551615", all, NumberStatus::kOk, UINT64_MAX, 20},  // 2^64-1
      {"18446744073709551616", all, NumberStatus::kOverflow, UINT64_MAX, 20},  // 2^64
      {"18446744073709551620", all, NumberStatus::kOverflow, UINT64_MAX, 20},
      {"99999999999999999999999", all, NumberStatus::kOverflow, UINT64_MAX, 23},
      {"000000000000000000000000018446744073709551615", all, NumberStatus::kOk, UINT64_MAX, 45},
      {"4294967295", 4294967295ull, NumberStatus::kOk, 4294967295ull, 10},
      {"4294967296", 4294967295ull, NumberStatus::kOverflow, 4294967295ull, 10},
      {"10", 9, NumberStatus::kOverflow, 9, 2},
      {"9", 9, NumberStatus::kOk, 9, 1},
      {"1", 0, NumberStatus::kOverflow, 0, 1},
      {"0", 0, NumberStatus::kOk, 0, 1},
      {"-1", all, NumberStatus::kNotANumber, 0, 0},  // no sign unless asked
      {"+1", all, NumberStatus::kNotANumber, 0, 0},
      {" 1", all, NumberStatus::kNotANumber, 0, 0},  // no blanks unless asked
      {"1 ", all, NumberStatus::kNotANumber, 0, 0},
      {"12a", all, NumberStatus::kNotANumber, 0, 0},
      {"0x10", all, NumberStatus::kNotANumber, 0, 0},
      {"1e3", all, NumberStatus::kNotANumber, 0, 0},
      {"a", all, NumberStatus::kNotANumber, 0, 0},
  };
  for (const Case& c : cases) {
    auto r = ParseDecimal(c.text, c.max);
    // Each expectation streams the input text, so a failing row names itself.
    EXPECT_EQ(r.status, c.status) << c.text;
    EXPECT_EQ(r.value, c.value) << c.text;
    EXPECT_EQ(r.used, c.used) << c.text;
  }
}

TEST(ParseDecimal, LeadingDigitsStopAtTheFirstOther) {
  DecimalOptions lead;
  // With whole off, parsing stops at the first non-digit, and used tells the caller where that is,
  // e.g. 3 for "123abc".
  lead.whole = false;
  auto r = ParseDecimal("123abc", UINT64_MAX, lead);
  EXPECT_EQ(r.status, NumberStatus::kOk);
  EXPECT_EQ(r.value, 123u);
  EXPECT_EQ(r.used, 3u);
  // A caller that stops at its limit goes on after all the digits.
  r = ParseDecimal("99999999999999999999x", UINT64_MAX, lead);
  // Overflow still consumes all 20 digits, so used points at the 'x' and not into the number.
  EXPECT_EQ(r.status, NumberStatus::kOverflow);
  EXPECT_EQ(r.value, UINT64_MAX);
  EXPECT_EQ(r.used, 20u);
  // Whole off still needs at least one leading digit.
  EXPECT_EQ(ParseDecimal("x1", UINT64_MAX, lead).status, NumberStatus::kNotANumber);
}

TEST(ParseDecimal, SignAndBlanksWhenAsked) {
  DecimalOptions c;
  c.skip_space = true;
  c.sign = true;
  c.whole = false;
  // max_negative lets the negative side reach 2147483648 while the positive limit stays
  // 2147483647, so the pair covers the 32-bit signed range.
  c.max_negative = 2147483648ull;
  auto r = ParseDecimal(" \t-2147483648", 2147483647ull, c);
  EXPECT_EQ(r.status, NumberStatus::kOk);
  EXPECT_TRUE(r.negative);
  EXPECT_EQ(r.value, 2147483648ull);
  // 13 is two blanks, the sign and ten digits.
  EXPECT_EQ(r.used, 13u);
  r = ParseDecimal("-2147483649", 2147483647ull, c);
  EXPECT_EQ(r.status, NumberStatus::kOverflow);
  // A negative overflow clamps to max_negative, not to the positive maximum.
  EXPECT_EQ(r.value, 2147483648ull);
  r = ParseDecimal("+2147483648", 2147483647ull, c);
  EXPECT_EQ(r.status, NumberStatus::kOverflow);
  EXPECT_FALSE(r.negative);
  // An explicit '+' is bounded by the positive maximum and leaves negative false.
  EXPECT_EQ(r.value, 2147483647ull);
  // Blanks alone read as empty, while a sign with no digits after it, or a doubled sign, is not a
  // number.
  EXPECT_EQ(ParseDecimal("   ", 10, c).status, NumberStatus::kEmpty);
  EXPECT_EQ(ParseDecimal(" -", 10, c).status, NumberStatus::kNotANumber);
  EXPECT_EQ(ParseDecimal("--1", 10, c).status, NumberStatus::kNotANumber);
}

}  // namespace
