// The unit choice at each boundary and the option matcher, on their own.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../patchinfo/options.h"
#include "../patchinfo/units.h"

namespace {

TEST(PatchinfoUnits, EachUnitStartsAboveNineAndAHalf) {
  struct Case {
    uint64_t bytes;
    uint32_t number;
    const char* unit;
  } cases[] = {
      {0, 0, "KB"},
      {511, 0, "KB"},
      {512, 1, "KB"},
      {2097152, 2048, "KB"},
      {9961472, 9728, "KB"},
      {9961473, 10, "MB"},
      {22020096, 21, "MB"},
      {10200547328ull, 9728, "MB"},
      {10200547329ull, 10, "GB"},
      {10445360463872ull, 9728, "GB"},
      {10445360463873ull, 10, "TB"},
      {(1ull << 40) * 10 + (1ull << 39), 11, "TB"},      // a half goes up
      {(1ull << 40) * 10 + (1ull << 39) - 1, 10, "TB"},
      {UINT64_MAX, 16777216, "TB"},                      // no wrap near 2^64
  };
  for (const auto& c : cases) {
    ksptchutl_amount a = ksptchutl_units(c.bytes);
    EXPECT_EQ(a.number, c.number) << c.bytes;
    EXPECT_STREQ(a.unit, c.unit) << c.bytes;
  }
}

TEST(PatchinfoUnits, TheSumSaturates) {
  EXPECT_EQ(ksptchutl_add_sat(1, 2), 3u);
  EXPECT_EQ(ksptchutl_add_sat(UINT64_MAX - 1, 1), UINT64_MAX);
  EXPECT_EQ(ksptchutl_add_sat(UINT64_MAX, UINT64_MAX), UINT64_MAX);
}

TEST(PatchinfoOptions, Matcher) {
  const ksptchutl_option& c = ksptchutl_options[0];
  const ksptchutl_option& p = ksptchutl_options[2];
  const ksptchutl_option& d = ksptchutl_options[3];
  const ksptchutl_option& h = ksptchutl_help_options[0];
  using M = ksptchutl_match;
  struct Case {
    const char* arg;
    const ksptchutl_option* opt;
    M result;
    const char* value;  // for kMatched value options
  } cases[] = {
      {"-c=db1", &c, M::kMatched, "db1"},
      {"--conn=db1", &c, M::kMatched, "db1"},
      {"-cdb1", &c, M::kMatched, "db1"},
      {"-c=", &c, M::kMatched, ""},
      {"-c", &c, M::kNeedsValue, nullptr},
      {"-co", &c, M::kNeedsValue, nullptr},
      {"--c", &c, M::kNeedsValue, nullptr},
      {"-connect-string", &c, M::kNeedsValue, nullptr},
      {"-conndb1", &c, M::kNone, nullptr},
      {"-connect-stringx", &c, M::kNone, nullptr},
      {"c", &c, M::kNone, nullptr},
      {"-p", &p, M::kMatched, nullptr},
      {"-pr", &p, M::kMatched, nullptr},
      {"-prompt", &p, M::kMatched, nullptr},
      {"--prompt", &p, M::kMatched, nullptr},
      {"-px", &p, M::kNone, nullptr},
      {"-p=1", &p, M::kNone, nullptr},
      {"-promptx", &p, M::kNone, nullptr},
      {"-de", &d, M::kMatched, nullptr},
      {"-h", &h, M::kMatched, nullptr},
      {"-help", &h, M::kMatched, nullptr},
      {"--he", &h, M::kMatched, nullptr},
      {"--help", &h, M::kMatched, nullptr},
      {"-hx", &h, M::kNone, nullptr},
      {"-h=1", &h, M::kNone, nullptr},
      {"-", &h, M::kNone, nullptr},
      {"--", &h, M::kNone, nullptr},
  };
  for (const auto& t : cases) {
    const char* value = nullptr;
    EXPECT_EQ(ksptchutl_match_option(t.arg, *t.opt, &value), t.result) << t.arg;
    if (t.result == M::kMatched && t.opt->takes_value) {
      ASSERT_NE(value, nullptr) << t.arg;
      EXPECT_STREQ(value, t.value) << t.arg;
    }
  }
}

}  // namespace
