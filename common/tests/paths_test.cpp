/*
 * Tests the path helpers: IsFullPath on narrow and wide text, the folder and last-part splitters,
 * MakeAbsolute against the process's current folder, and the conversion between ordinary paths and
 * the extended prefixed form. The MakeAbsolute test changes the current folder to a scratch folder
 * and sets the previous one back at the end.
 */
#include "common/paths.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "common/full_path.h"
#include "drxtest.h"

namespace {

// A path counts as full only with a drive letter and a slash, a server and a share, or a prefixed
// device or extended form; drive-relative, rooted and relative paths do not.
TEST(IsFullPath, OnlyPathsThatSayWhereTheyAreByThemselves) {
  struct Case {
    const char* path;
    bool full;
  };
  const Case cases[] = {
      {"C:\\", true},           {"c:\\a\\b", true},       {"Z:/tmp/x", true},        {"\\\\server\\share", true},
      {"\\\\server\\share\\f", true}, {"//server/share", true}, {"\\\\?\\C:\\x", true}, {"\\\\?\\UNC\\s\\h", true},
      {"\\\\.\\PhysicalDrive0", true}, {"\\\\.\\C:", true},
      {"C:", false},            {"C:rel", false},         {"C:rel\\x", false},       {"\\rooted", false},
      {"/rooted", false},       {"rel", false},           {".\\rel", false},         {"..\\rel", false},
      {"", false},              {"\\", false},            {"\\\\", false},           {"\\\\\\x", false},
      {"1:\\x", false},         {":\\x", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(common::IsFullPath(std::string(c.path)), c.full) << c.path;
    std::string s = c.path;
    // Each byte is widened to one wchar_t, which is exact for these ASCII cases.
    EXPECT_EQ(common::IsFullPath(std::wstring(s.begin(), s.end())), c.full) << c.path;
  }
}

TEST(PathText, FolderLastPartAndClosingSlashes) {
  EXPECT_EQ(common::FolderOf(std::string("a\\b\\c")), "a\\b");
  // The root slash is kept, so "C:\c" gives "C:\", and a bare name has an empty folder.
  EXPECT_EQ(common::FolderOf(std::string("C:\\c")), "C:\\");
  EXPECT_EQ(common::FolderOf(std::string("c")), "");
  EXPECT_EQ(common::FolderOf(std::string("a/b")), "a");
  EXPECT_EQ(common::LastPartOf(std::string("a\\b\\c")), "c");
  EXPECT_EQ(common::LastPartOf(std::string("c")), "c");
  EXPECT_EQ(common::WithoutClosingSlashes(std::string("C:\\a\\\\")), "C:\\a");
  // Closing slashes are stripped, except for the one a root needs.
  EXPECT_EQ(common::WithoutClosingSlashes(std::string("C:\\")), "C:\\");
  EXPECT_EQ(common::WithoutClosingSlashes(std::string("\\")), "\\");
}

TEST(MakeAbsolute, ResolvesAgainstTheCurrentFolderAndSaysWhenItIsTooLong) {
  drxtest::ScratchDir dir("abs");
  char old[MAX_PATH];
  GetCurrentDirectoryA(sizeof old, old);
  // Relative inputs below now resolve inside the scratch folder.
  ASSERT_TRUE(SetCurrentDirectoryA(dir.path().c_str()));
  std::string out;
  // The ".." removes "x", so "x" never has to exist.
  EXPECT_EQ(common::MakeAbsolute(std::string("x\\..\\f.txt"), &out), common::PathStatus::kOk);
  EXPECT_EQ(out, dir / "f.txt");
  // The drive letter alone resolves against that drive's current folder, which is the scratch
  // folder here.
  EXPECT_EQ(common::MakeAbsolute(dir.path().substr(0, 2) + "f.txt", &out), common::PathStatus::kOk);  // drive-relative
  EXPECT_EQ(out, dir / "f.txt");
  EXPECT_EQ(common::MakeAbsolute(std::string("Z:/a/./b"), &out), common::PathStatus::kOk);
  // Forward slashes become backslashes and "." parts drop out, even on a drive that may not exist.
  EXPECT_EQ(out, "Z:\\a\\b");
  EXPECT_EQ(common::MakeAbsolute(std::string(""), &out), common::PathStatus::kEmpty);
  std::string long_name(300, 'a');
  out = "kept";
  EXPECT_EQ(common::MakeAbsolute(long_name, &out), common::PathStatus::kTooLong);
  // A narrow result too long to return gives kTooLong and leaves out as it was.
  EXPECT_EQ(out, "kept");
  std::wstring wide;
  // The wide form has no such limit and returns the whole long path.
  EXPECT_EQ(common::MakeAbsolute(std::wstring(300, L'a'), &wide), common::PathStatus::kOk);
  EXPECT_GT(wide.size(), 300u);
  SetCurrentDirectoryA(old);
}

TEST(ExtendedPath, PrefixesDrivesAndSharesAndKeepsDevices) {
  // ".." is resolved before the prefix is added, shares gain the UNC form, and device and
  // already-extended paths come back unchanged; OrdinaryPath undoes the prefix and passes plain
  // paths through.
  EXPECT_EQ(common::ExtendedPath(std::wstring(L"C:\\a\\..\\b")), L"\\\\?\\C:\\b");
  EXPECT_EQ(common::ExtendedPath(std::wstring(L"\\\\srv\\share\\f")), L"\\\\?\\UNC\\srv\\share\\f");
  EXPECT_EQ(common::ExtendedPath(std::wstring(L"\\\\.\\PhysicalDrive0")), L"\\\\.\\PhysicalDrive0");
  EXPECT_EQ(common::ExtendedPath(std::wstring(L"\\\\?\\C:\\x")), L"\\\\?\\C:\\x");
  EXPECT_EQ(common::OrdinaryPath(L"\\\\?\\UNC\\srv\\share\\f"), L"\\\\srv\\share\\f");
  EXPECT_EQ(common::OrdinaryPath(L"\\\\?\\C:\\x"), L"C:\\x");
  EXPECT_EQ(common::OrdinaryPath(L"C:\\x"), L"C:\\x");
}

}  // namespace
