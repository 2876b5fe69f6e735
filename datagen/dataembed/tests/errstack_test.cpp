// The numbered error stack of a platform error record.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "dataembed.h"

namespace {

// Builds a zeroed record; snprintf with "%s" cuts op, loc and info to their fields and always ends
// them with a NUL.
drxerr Record(sb4 status, const char *op, const char *loc, const char *info, sb4 oserr) {
  drxerr e;
  memset(&e, 0, sizeof e);
  e.status = status;
  snprintf(e.op, sizeof e.op, "%s", op);
  snprintf(e.loc, sizeof e.loc, "%s", loc);
  snprintf(e.info, sizeof e.info, "%s", info);
  e.oserr = oserr;
  return e;
}

// `size` lets a test give the formatter a smaller limit than the 512-byte buffer, so it must not
// exceed 512.
std::string Format(const drxerr &e, size_t size = 512) {
  char text[512];
  dataembedFormatError(&e, text, size);
  return text;
}

TEST(ErrorStack, OsErrorWithMessageLocationAndInformation) {
  std::string s = Format(Record(DRXERR_MISSING, "FindFirstFile failed", "slfDirOpen", "x\\*.msb", 3));
  // rfind at 0 checks that the text begins with the message and OS error line, followed by a
  // DRX-27301 line whose text the test leaves open.
  EXPECT_EQ(s.rfind("DRX-27300: FindFirstFile failed, 3\nDRX-27301: ", 0), 0u) << s;
  EXPECT_NE(s.find("\nDRX-27302: slfDirOpen\nDRX-27303: x\\*.msb\n"), std::string::npos) << s;
}

TEST(ErrorStack, InternalErrorHasNoOsLines) {
  EXPECT_EQ(Format(Record(DRXERR_INTERNAL, "open failed", "SlfFopen", "a.msb", 87)),
            "DATAEMBED INTERNAL ERROR\nDRX-27302: SlfFopen\nDRX-27303: a.msb\n");
  EXPECT_EQ(Format(Record(DRXERR_INTERNAL, "open failed", "SlfFopen", "", 87)),
            "DATAEMBED INTERNAL ERROR\nDRX-27302: SlfFopen\n");
}

TEST(ErrorStack, UnknownOsErrorHasNoMessageLine) {
  // 0x7FFFFFF0 prints as 2147483632, and no DRX-27301 line follows it.
  EXPECT_EQ(Format(Record(DRXERR_IO, "read failed", "SlfFread", "", 0x7FFFFFF0)),
            "DRX-27300: read failed, 2147483632\nDRX-27302: SlfFread\n");
}

TEST(ErrorStack, ALineThatDoesNotFitEndsTheText) {
  std::string info(500, 'i');
  // The 500-character info line cannot fit in 512, so the text stops after the location line.
  std::string s = Format(Record(DRXERR_INTERNAL, "x", "SlfFopen", info.c_str(), 1));
  EXPECT_EQ(s, "DATAEMBED INTERNAL ERROR\nDRX-27302: SlfFopen\n");
  // With a limit of 30, only the 25-character heading fits, not the 20 characters of the location
  // line.
  EXPECT_EQ(Format(Record(DRXERR_INTERNAL, "x", "SlfFopen", "y", 1), 30), "DATAEMBED INTERNAL ERROR\n");
}

}  // namespace
