// Tree copy and delete, file counts, version directories.
#include <gtest/gtest.h>

#include "drxtest.h"
#include "paths.h"
#include "tree_copy.h"

using drxtest::ScratchDir;

namespace {

TEST(TreeCopy, VersionComparison) {
  const struct { const char* a; const char* b; int r; } cases[] = {
      {"1.9", "1.10", 1}, {"1.8.0.5", "1.10", 1}, {"1.2.3.4.5", "1.2.3.4.5.6", 1},
      {"1.2.3.4.5.1", "1.2.3.4.5.2", 0}, {"2.0", "2", 0}, {"0.0.0.0.0", "0.0.0.0.0.1", 1},
      {"1.0", "Expanded", 0}, {"", "x", 1}, {"", "", 0}, {"1,2", "1,3", 1}, {" 1. 2", "1.3", 1},
      {"1.10", "1.9", 0}, {"0.0.0.0.0", ".", 0}, {"0.0.0.0.0", "..", 0},
      {"1.99999999999999999999", "1.100000000000000000000", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::CompareVersionText(c.a, c.b), c.r) << c.a << " vs " << c.b;
}

TEST(TreeCopy, HighestVersionDirectory) {
  ScratchDir d("ver");
  drxtest::MakeDirs(d / "1.9");
  drxtest::MakeDirs(d / "1.10");
  drxtest::MakeDirs(d / "Expanded");
  d.Put("2.0", "a plain file");
  EXPECT_EQ(setup::FindHighestVersionDir(d.path()), "1.10");
  ScratchDir empty("ver0");
  EXPECT_EQ(setup::FindHighestVersionDir(empty.path()), "0.0.0.0.0");
  EXPECT_EQ(setup::FindHighestVersionDir(empty / "missing"), "0.0.0.0.0");
}

TEST(TreeCopy, CopyCountAndDelete) {
  ScratchDir d("copy");
  d.Put("src\\a.txt", "a");
  d.Put("src\\b.txt", "b");
  d.Put("src\\c.txt", "c");
  d.Put("src\\sub\\deeper\\d.txt", "d");
  d.Put("src\\sub\\e.txt", "e");
  EXPECT_EQ(setup::CountFiles(d / "src"), 5);
  d.Put("dst\\a.txt", "old");
  d.Put("dst\\keep.txt", "keep");
  SetFileAttributesA((d / "src\\b.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  std::string dst = d / "dst";
  ASSERT_EQ(setup::CopyTree(d / "src", &dst), 0);
  EXPECT_EQ(drxtest::ReadFile(d / "dst\\a.txt"), "a");         // overwritten
  EXPECT_EQ(drxtest::ReadFile(d / "dst\\keep.txt"), "keep");   // other files stay
  EXPECT_EQ(drxtest::ReadFile(d / "dst\\sub\\deeper\\d.txt"), "d");
  EXPECT_FALSE(GetFileAttributesA((d / "dst\\b.txt").c_str()) & FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(setup::CountFiles(dst), 6);

  // Delete mode removes read-only files too, and the root.
  SetFileAttributesA((d / "dst\\sub\\e.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(setup::CopyTree(dst, nullptr), 0);
  EXPECT_FALSE(drxtest::DirExists(dst));
}

TEST(TreeCopy, MissingSourceAndBadDestination) {
  ScratchDir d("copyerr");
  std::string dst = d / "dst";
  EXPECT_EQ(setup::CopyTree(d / "nothing", &dst), 0);
  EXPECT_FALSE(drxtest::DirExists(dst));
  d.Put("src\\f.txt", "f");
  std::string orphan = d / "no\\parent\\dst";
  EXPECT_EQ(setup::CopyTree(d / "src", &orphan), -1);
  // A destination inside its own source would never end.
  std::string inside = d / "src\\copy";
  EXPECT_EQ(setup::CopyTree(d / "src", &inside), -1);
  EXPECT_FALSE(drxtest::DirExists(inside));
}

TEST(TreeCopy, WorkListLimit) {
  ScratchDir d("many");
  for (int i = 0; i < 2050; ++i) drxtest::MakeDirs(d / ("src\\d" + std::to_string(i)));
  d.Put("src\\d7\\f.txt", "f");
  std::string dst = d / "dst";
  EXPECT_EQ(setup::CopyTree(d / "src", &dst), -1);  // more directories than the work list holds
  EXPECT_EQ(setup::CopyTree(d / "src", nullptr), 0);  // delete removes what it can
}

TEST(TreeCopy, AppendPathPart) {
  std::string p = "D:\\x\\";
  setup::AppendPathPart(&p, "y");
  EXPECT_EQ(p, "D:\\x\\y");
  p = "D:\\x";
  setup::AppendPathPart(&p, "");
  EXPECT_EQ(p, "D:\\x\\");
}

}  // namespace

namespace {

TEST(TreeCopy, LinksAreNeverFollowed) {
  ScratchDir victim("victim");
  victim.Put("keep.txt", "precious");
  ScratchDir d("links");
  d.Put("tree\\a.txt", "a");
  std::string link = d / "tree\\link";
  if (!CreateSymbolicLinkA(link.c_str(), victim.path().c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    GTEST_SKIP() << "no directory links here, error " << GetLastError();
  }
  std::string dst = d / "copy";
  EXPECT_EQ(setup::CopyTree(d / "tree", &dst), 0);
  EXPECT_TRUE(drxtest::FileExists(dst + "\\a.txt"));
  EXPECT_FALSE(drxtest::FileExists(dst + "\\link\\keep.txt"));
  EXPECT_EQ(setup::CountFiles(d / "tree"), 1);
  setup::CopyTree(d / "tree", nullptr);
  EXPECT_EQ(drxtest::ReadFile(victim / "keep.txt"), "precious");
  RemoveDirectoryA(link.c_str());
}

}  // namespace
