#include "common/ansi_names.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "common/handle.h"
#include "drxtest.h"

namespace {

const wchar_t kJapan[] = L"\u65e5\u672c";  // 日本

TEST(AnsiNames, ANameOutsideTheCodePageComesBackLostFromTheAnsiCall) {
  drxtest::ScratchDir dir("ansi");
  std::wstring folder = common::WideFromAnsi(dir.path());
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\" + kJapan).c_str(), nullptr));
  ASSERT_TRUE(drxtest::WriteFile(dir / "plain.txt", "x"));
  std::vector<std::string> lost, kept;
  WIN32_FIND_DATAA data;
  common::FindHandle find(FindFirstFileA((dir / "*").c_str(), &data));
  ASSERT_TRUE(find.valid());
  do {
    std::string name = data.cFileName;
    if (name == "." || name == "..") continue;
    (common::IsLostName(name) ? lost : kept).push_back(name);
  } while (FindNextFileA(find.get(), &data));
  EXPECT_EQ(kept, std::vector<std::string>{"plain.txt"});
  ASSERT_EQ(lost.size(), 1u);
  // What the A call gave names no file: used as a pattern it would match others.
  EXPECT_EQ(GetFileAttributesA((dir / lost[0]).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_FALSE(common::IsLostName("\\\\?\\C:\\plain"));
  EXPECT_TRUE(common::IsLostName("\\\\?\\C:\\p?ain"));
}

TEST(AnsiNames, ExactAnsiReportsLossAndBestFit) {
  std::string out;
  EXPECT_TRUE(common::ExactAnsi(L"plain name.txt", &out));
  EXPECT_EQ(out, "plain name.txt");
  EXPECT_FALSE(common::ExactAnsi(kJapan, &out));
  EXPECT_EQ(out, "??");
  // A letter the code page holds only as a look-alike (a with macron,
  // which best fit would make 'a') is a loss too.
  if (GetACP() != CP_UTF8) {
    EXPECT_FALSE(common::ExactAnsi(L"\u0101", &out));
  }
  // One the code page holds converts exactly (e with acute in 1252).
  if (GetACP() == 1252) {
    EXPECT_TRUE(common::ExactAnsi(L"\u00e9", &out));
    EXPECT_EQ(out, "\xe9");
  }
}

TEST(AnsiNames, RoundTripsThroughUtf8) {
  std::string utf8 = common::Utf8FromWide(kJapan);
  EXPECT_EQ(utf8, "\xe6\x97\xa5\xe6\x9c\xac");
  EXPECT_EQ(common::WideFromUtf8(utf8), kJapan);
  EXPECT_EQ(common::Utf8FromAnsi("abc"), "abc");
  EXPECT_EQ(common::AnsiFromUtf8(utf8), "??");
  EXPECT_EQ(common::AnsiFromWide(kJapan), "??");
  EXPECT_EQ(common::WideFromAnsi("abc"), L"abc");
  EXPECT_EQ(common::WideFromUtf8("\xff"), L"\ufffd");
}

}  // namespace
