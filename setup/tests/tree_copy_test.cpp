// Tree copy and delete, file counts, version directories.
#include <gtest/gtest.h>

#include "drxtest.h"
#include "paths.h"
#include "setup_fixture.h"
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

  // Delete mode removes read-only files too, and the root, and nothing
  // beside it: not the source, not a sibling whose name starts the same.
  SetFileAttributesA((d / "dst\\sub\\e.txt").c_str(), FILE_ATTRIBUTE_READONLY);
  d.Put("dst2\\other.txt", "o");
  d.Put("dst.txt", "t");
  EXPECT_EQ(setup::CopyTree(dst, nullptr), 0);
  EXPECT_FALSE(drxtest::DirExists(dst));
  EXPECT_FALSE(drxtest::FileExists(dst));
  EXPECT_EQ(setup::CountFiles(d / "src"), 5);
  EXPECT_EQ(drxtest::ReadFile(d / "dst2\\other.txt"), "o");
  EXPECT_EQ(drxtest::ReadFile(d / "dst.txt"), "t");

  // Keeping files: they and their directories stay, everything else goes.
  ASSERT_EQ(setup::CopyTree(d / "src", &dst), 0);
  EXPECT_EQ(setup::DeleteTree(dst, {dst + "\\sub\\e.txt"}), 0);
  EXPECT_EQ(setup::CountFiles(dst), 1);
  EXPECT_TRUE(drxtest::FileExists(dst + "\\sub\\e.txt"));
  EXPECT_FALSE(drxtest::DirExists(dst + "\\sub\\deeper"));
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

TEST(TreeCopy, EmptyDestinationIsRefused) {
  // An empty path names the root of the current drive; here that is the
  // prefix's C: drive, so that a copy made there can be seen and removed.
  ScratchDir d("copyempty");
  d.Put("src\\drx_empty_probe.txt", "p");
  char cwd[MAX_PATH];
  GetCurrentDirectoryA(sizeof cwd, cwd);
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  std::string empty;
  EXPECT_EQ(setup::CopyTree(d / "src", &empty), -1);
  EXPECT_FALSE(drxtest::FileExists("C:\\drx_empty_probe.txt"));
  DeleteFileA("C:\\drx_empty_probe.txt");
  SetCurrentDirectoryA(cwd);
}

TEST(TreeCopy, AnyNumberOfDirectories) {
  ScratchDir d("many");
  // Past the 2,048 directories the walk once stopped at: 2,501, 25 groups
  // of 100 and one more (made from the host side, which is quicker).
  const int kGroups = 25;
  const int kDirs = kGroups * 100 + 1;
  d.Put("src\\last\\g.txt", "g");
  ASSERT_EQ(drxtest::HostShell("cd " + drxtest::ShellQuote(drxtest::HostPath(d / "src")) +
                               " && for g in $(seq " + std::to_string(kGroups) +
                               "); do mkdir g$g && cd g$g && mkdir $(seq 99) && cd .. || exit 1; done"),
            0);
  d.Put("src\\g25\\99\\f.txt", "f");
  std::string dst = d / "dst";
  EXPECT_EQ(setup::CopyTree(d / "src", &dst), 0);
  EXPECT_EQ(drxtest::ReadFile(dst + "\\last\\g.txt"), "g");
  EXPECT_EQ(drxtest::ReadFile(dst + "\\g25\\99\\f.txt"), "f");
  size_t dirs = setupfx::Entries(dst).size();
  for (int g = 1; g <= kGroups; ++g) dirs += setupfx::Entries(dst + "\\g" + std::to_string(g)).size();
  EXPECT_EQ(dirs, static_cast<size_t>(kDirs));
  EXPECT_EQ(setup::CopyTree(dst, nullptr), 0);
  EXPECT_FALSE(drxtest::DirExists(dst));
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

TEST(TreeCopy, LinkedDirectoriesAreCopiedButNeverDeletedThrough) {
  ScratchDir victim("victim");
  victim.Put("keep.txt", "precious");
  ScratchDir d("links");
  d.Put("tree\\a.txt", "a");
  std::string link = d / "tree\\link";
  if (!drxtest::HostSymlink(victim.path(), link)) GTEST_SKIP() << "no host links here";
  std::string dst = d / "copy";
  EXPECT_EQ(setup::CopyTree(d / "tree", &dst), 0);
  EXPECT_TRUE(drxtest::FileExists(dst + "\\a.txt"));
  // The copy holds what the link holds, as a directory of its own.
  EXPECT_EQ(drxtest::ReadFile(dst + "\\link\\keep.txt"), "precious");
  EXPECT_FALSE(GetFileAttributesA((dst + "\\link").c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(setup::CountFiles(d / "tree"), 1);
  // The delete removes the tree's own files and never what the link holds
  // (Wine cannot remove a Unix link to a directory: it stays, with its parent).
  setup::CopyTree(d / "tree", nullptr);
  EXPECT_FALSE(drxtest::FileExists(d / "tree\\a.txt"));
  EXPECT_EQ(drxtest::ReadFile(victim / "keep.txt"), "precious");
}

TEST(TreeCopy, DeleteNeverRemovesWhatAFileLinkPointsTo) {
  ScratchDir victim("victimf");
  std::string target = victim.Put("keep.txt", "precious");
  ScratchDir d("flinks");
  d.Put("tree\\a.txt", "a");
  d.Put("tree\\sub\\b.txt", "b");
  if (!drxtest::HostSymlink(target, d / "tree\\sub\\link.txt")) GTEST_SKIP() << "no host links here";
  EXPECT_EQ(setup::CopyTree(d / "tree", nullptr), 0);
  EXPECT_EQ(drxtest::ReadFile(target), "precious");
  EXPECT_FALSE(drxtest::FileExists(d / "tree\\a.txt"));
  EXPECT_FALSE(drxtest::FileExists(d / "tree\\sub\\b.txt"));
}

}  // namespace

namespace {

// Under Wine, removing a Unix link to a directory removes the directory it
// points to once that is empty: the delete leaves such links alone.
TEST(TreeCopy, DeleteNeverRemovesALinkedDirectoryOrWhatItHolds) {
  ScratchDir d("dlinks");
  const struct { const char* link; bool victim_empty; } cases[] = {
      {"root", false}, {"root", true}, {"tree\\inner", true}, {"tree\\sub\\inner", false},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string victim = d / ("victim" + std::to_string(n));
    drxtest::MakeDirs(victim);
    if (!c.victim_empty) d.Put("victim" + std::to_string(n) + "\\keep.txt", "precious");
    std::string tree = d / ("t" + std::to_string(n));
    d.Put("t" + std::to_string(n) + "\\tree\\sub\\own.txt", "own");
    std::string link = std::string(c.link) == "root" ? tree + "\\root" : tree + "\\" + c.link;
    if (!drxtest::HostSymlink(victim, link)) GTEST_SKIP() << "no host links here";
    std::string root = std::string(c.link) == "root" ? link : tree + "\\tree";
    EXPECT_EQ(setup::CopyTree(root, nullptr), 0) << c.link;
    EXPECT_TRUE(drxtest::DirExists(victim)) << c.link << " " << c.victim_empty;
    if (!c.victim_empty) {
      EXPECT_EQ(drxtest::ReadFile(victim + "\\keep.txt"), "precious") << c.link;
    }
    if (root != link) {
      EXPECT_FALSE(drxtest::FileExists(tree + "\\tree\\sub\\own.txt")) << c.link;  // its own files go
    }
    ++n;
  }
}

}  // namespace

namespace {

TEST(TreeCopy, DestinationInsideItsSourceUnderAnotherSpelling) {
  // The same folder through a short name, through a link and through the
  // other drive letter that maps it: a copy into its own source is refused
  // whichever spelling names either side.
  ScratchDir d("spell");
  d.Put("src\\LongFileName.txt", "f");
  d.Put("src\\sub\\g.txt", "g");
  std::string src = d / "src";
  char shortbuf[MAX_PATH] = {0};
  ASSERT_GT(GetShortPathNameA(src.c_str(), shortbuf, sizeof shortbuf), 0u);
  std::vector<std::pair<std::string, std::string>> cases = {
      {shortbuf, src + "\\copy"}, {src, std::string(shortbuf) + "\\copy"}, {src, src + "\\SUB\\copy"},
  };
  if (drxtest::HostSymlink(src, d / "alias")) cases.push_back({d / "alias", src + "\\copy"});
  // C: maps the prefix's drive_c folder, which Z: (the host's root) reaches
  // as well.
  std::string c_src = "C:\\drxspell-" + std::to_string(GetCurrentProcessId());
  std::string host = drxtest::HostPath(c_src);
  size_t at = host.find("/dosdevices/c:/");
  if (at != std::string::npos) {
    drxtest::MakeDirs(c_src);
    std::string z = "Z:" + host.substr(0, at) + "/drive_c/" + host.substr(at + 15);
    for (char& ch : z) ch = ch == '/' ? '\\' : ch;
    drxtest::WriteFile(c_src + "\\f.txt", "f");
    cases.push_back({c_src, z + "\\copy"});
    cases.push_back({z, c_src + "\\copy"});
  }
  for (const auto& c : cases) {
    std::string dst = c.second;
    EXPECT_EQ(setup::CopyTree(c.first, &dst), -1) << c.first << " -> " << dst;
    EXPECT_FALSE(drxtest::DirExists(dst)) << c.first << " -> " << dst;
    drxtest::RemoveTree(dst);
  }
  drxtest::RemoveTree(c_src);
  // Beside its source, under any spelling, is no copy into itself.
  std::string beside = std::string(shortbuf) + "\\..\\beside";
  EXPECT_EQ(setup::CopyTree(src, &beside), 0);
  EXPECT_EQ(drxtest::ReadFile(d / "beside\\sub\\g.txt"), "g");
}

}  // namespace

namespace {

TEST(TreeCopy, LinksThatLeadBackIntoTheWalkOrTheDestinationAreRefused) {
  // Each case: a link made below src, to a directory named relative to the
  // scratch directory ("" for the scratch directory itself), and whether the
  // copy may go ahead. other\back links to src, self\again to self.
  const struct { const char* name; const char* at; const char* to; bool copies; } cases[] = {
      {"to its own directory", "sub\\loop", "src\\sub", false},
      {"to the source", "sub\\loop", "src", false},
      {"to the source's parent", "up", "", false},
      {"to the destination", "out", "dstparent\\dst", false},
      {"to the destination's parent", "out", "dstparent", false},
      {"round two links", "sub\\away", "other", false},
      {"round inside the linked tree", "sub\\away", "self", false},
      {"to a sibling", "sub\\side", "src\\lib", true},
      {"to a tree beside", "sub\\away", "plain", true},
  };
  int n = 0;
  for (const auto& c : cases) {
    ScratchDir d("cycle" + std::to_string(n++));
    d.Put("src\\a.txt", "a");
    d.Put("src\\sub\\b.txt", "b");
    d.Put("src\\lib\\c.txt", "c");
    d.Put("other\\o.txt", "o");
    d.Put("self\\s.txt", "s");
    d.Put("plain\\p.txt", "p");
    drxtest::MakeDirs(d / "dstparent\\dst");
    std::string target = *c.to ? d / c.to : d.path();
    if (!drxtest::HostSymlink(d / "src", d / "other\\back") || !drxtest::HostSymlink(d / "self", d / "self\\again") ||
        !drxtest::HostSymlink(target, d / (std::string("src\\") + c.at))) {
      GTEST_SKIP() << "no host links here";
    }
    std::string dst = d / "dstparent\\dst";
    EXPECT_EQ(setup::CopyTree(d / "src", &dst), c.copies ? 0 : -1) << c.name;
    // Never a copy of a copy: at most the source's own three files and what
    // one link beside holds.
    EXPECT_LE(setup::CountFiles(dst), 4) << c.name;
    if (c.copies) {
      EXPECT_EQ(drxtest::ReadFile(dst + "\\sub\\b.txt"), "b") << c.name;
      EXPECT_EQ(drxtest::ReadFile(dst + "\\" + c.at + "\\" + (std::string(c.to) == "plain" ? "p.txt" : "c.txt")),
                std::string(c.to) == "plain" ? "p" : "c")
          << c.name;
    }
    // The source is as it was.
    EXPECT_EQ(setup::CountFiles(d / "src"), 3) << c.name;
    EXPECT_EQ(drxtest::ReadFile(d / "src\\sub\\b.txt"), "b") << c.name;
    // The links and what the copy made go from the host side.
    drxtest::HostShell("rm -rf " + drxtest::ShellQuote(drxtest::HostPath(d.path())) + "/*");
  }
}

TEST(TreeCopy, ACopyThatFailsHalfWayKeepsTheOldFileAndLeavesNoCutOne) {
  ScratchDir d("halfway");
  std::string big(300 * 1024, 'x');
  d.Put("src\\a.txt", "new a");
  d.Put("src\\big.bin", big);
  std::string disk_dir = d / "disk";
  drxtest::SmallTmpfs disk(disk_dir, 256);
  if (!disk.mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here (needs root)";
  const struct { const char* name; bool old_file; bool fresh; } cases[] = {
      {"over an old file", true, false}, {"a new file", false, false}, {"into a directory the copy makes", false, true}};
  for (const auto& c : cases) {
    std::string dst = disk_dir + "\\dst";
    drxtest::RemoveTree(dst);
    if (!c.fresh) drxtest::MakeDirs(dst);
    if (c.old_file) drxtest::WriteFile(dst + "\\big.bin", "old big");
    EXPECT_EQ(setup::CopyTree(d / "src", &dst), -1) << c.name;
    if (c.old_file) {
      std::string left = drxtest::ReadFile(dst + "\\big.bin").value_or("(none)");
      EXPECT_TRUE(left == "old big") << c.name << ": " << left.size() << " bytes left";
    } else {
      EXPECT_FALSE(drxtest::FileExists(dst + "\\big.bin")) << c.name;
    }
    // Nothing cut is left beside it, and what fitted was copied whole.
    for (const std::string& e : {std::string("big.bin.setup.tmp"), std::string("a.txt.setup.tmp")}) {
      EXPECT_FALSE(drxtest::FileExists(dst + "\\" + e)) << c.name << " " << e;
    }
    std::optional<std::string> a = drxtest::ReadFile(dst + "\\a.txt");
    if (a) {
      EXPECT_EQ(*a, "new a") << c.name;
    }
  }
  // With room, the copy replaces the old file.
  std::string dst = disk_dir + "\\dst";
  drxtest::RemoveTree(dst);
  drxtest::MakeDirs(dst);
  drxtest::WriteFile(dst + "\\a.txt", "old a");
  // A cut copy that a killed run left (nobody holds it) is taken over; one
  // that another run holds open is left to it.
  drxtest::WriteFile(dst + "\\a.txt.setup.tmp", "cut by a killed run");
  drxtest::WriteFile(dst + "\\b.txt.setup.tmp", "another run's");
  SetFileAttributesA((dst + "\\a.txt.setup.tmp").c_str(), FILE_ATTRIBUTE_READONLY);
  std::string small_src = d / "small";
  d.Put("small\\a.txt", "new a");
  d.Put("small\\b.txt", "new b");
  {
    drxtest::Handle held(CreateFileA((dst + "\\b.txt.setup.tmp").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held.valid());
    EXPECT_EQ(setup::CopyTree(small_src, &dst), 0);
  }
  EXPECT_EQ(drxtest::ReadFile(dst + "\\a.txt"), "new a");
  EXPECT_EQ(drxtest::ReadFile(dst + "\\b.txt"), "new b");
  EXPECT_FALSE(drxtest::FileExists(dst + "\\a.txt.setup.tmp"));
  EXPECT_EQ(drxtest::ReadFile(dst + "\\b.txt.setup.tmp"), "another run's");
  EXPECT_FALSE(drxtest::FileExists(dst + "\\b.txt.setup.1.tmp"));
  EXPECT_EQ(setup::CountFiles(dst), 3);
}

}  // namespace

namespace {

TEST(TreeCopy, DestinationsPastMaxPathAreCopiedAsBefore) {
  // The copy beside its destination reaches every destination that a copy
  // straight to it reaches, and leaves nothing beside it.
  ScratchDir d("longdst");
  // A directory of 200 characters, made one level at a time.
  std::string deep = d.path();
  while (deep.size() + 61 <= 200) deep += "\\" + std::string(60, 'd');
  if (deep.size() + 2 <= 200) deep += "\\" + std::string(200 - deep.size() - 1, 'e');
  ASSERT_TRUE(drxtest::MakeDirs(deep)) << deep;
  for (size_t total : {static_cast<size_t>(MAX_PATH) - 12, static_cast<size_t>(MAX_PATH) - 3,
                       static_cast<size_t>(MAX_PATH) + 8, static_cast<size_t>(MAX_PATH) + 100}) {
    ASSERT_GT(total, deep.size() + 2);
    std::string name(total - deep.size() - 1, 'f');
    ScratchDir src("longsrc");
    src.Put(name, "long");
    std::string to = deep + "\\" + name;
    EXPECT_EQ(setup::CopyTree(src.path(), &deep), 0) << to.size();
    std::wstring w(to.begin(), to.end());
    drxtest::Handle h(CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(h.valid()) << to.size();
    std::wstring part = w + L".setup.tmp";
    EXPECT_EQ(GetFileAttributesW(part.c_str()), INVALID_FILE_ATTRIBUTES) << to.size();
    DeleteFileW(w.c_str());
  }
}

}  // namespace

namespace {

// Names outside the ANSI code page and paths past MAX_PATH: the copy and
// the delete reach them like any other.
TEST(TreeCopy, NamesOutsideTheCodePageAndPathsPastMaxPath) {
  ScratchDir d("wide");
  const std::wstring src = setupfx::Wide(d / "src"), dst = setupfx::Wide(d / "dst");
  const std::wstring help = L"\\doc\\\u5e2e\u52a9";
  ASSERT_TRUE(setupfx::PutW(src + help + L"\\help.txt", "h"));
  ASSERT_TRUE(setupfx::PutW(src + help + L"\\sub\\more.txt", "m"));
  ASSERT_TRUE(setupfx::PutW(src + L"\\\u5e2e\u52a9.txt", "f"));
  std::wstring deep = setupfx::DeepDir(d / "src\\deep", 300);
  std::wstring rel = deep.substr(src.size());
  ASSERT_TRUE(setupfx::PutW(deep + L"\\x.txt", "x"));
  ASSERT_TRUE(setupfx::PutW(deep + L"\\inner\\y.txt", "y"));
  d.Put("src\\plain.txt", "p");
  std::string to = d / "dst";
  setup::TreeFault fault;
  EXPECT_EQ(setup::CopyTree(d / "src", &to, &fault), 0) << fault.path << ": " << fault.reason;
  EXPECT_EQ(setupfx::ReadW(dst + help + L"\\help.txt"), "h");
  EXPECT_EQ(setupfx::ReadW(dst + help + L"\\sub\\more.txt"), "m");
  EXPECT_EQ(setupfx::ReadW(dst + L"\\\u5e2e\u52a9.txt"), "f");
  EXPECT_EQ(setupfx::ReadW(dst + rel + L"\\x.txt"), "x");
  EXPECT_EQ(setupfx::ReadW(dst + rel + L"\\inner\\y.txt"), "y");
  EXPECT_EQ(setup::CountFiles(to), 6);
  EXPECT_EQ(setup::CopyTree(to, nullptr, &fault), 0) << fault.path << ": " << fault.reason;
  EXPECT_FALSE(setupfx::DirExistsW(dst));
  EXPECT_EQ(setup::DeleteTree(d / "src", {}), 0);
  EXPECT_FALSE(setupfx::DirExistsW(src));
  setupfx::RemoveFromHost(d.path());
}

// A directory the walk finds and still cannot list (here: its host path is
// longer than the host takes) fails the copy, which names it; a missing
// source is no failure.
TEST(TreeCopy, ADirectoryThatCannotBeListedFailsTheCopy) {
  ScratchDir d("unlisted");
  d.Put("src\\a.txt", "a");
  std::string host = drxtest::HostPath(d / "src");
  std::string part(200, 'u');
  std::string make = "cd " + drxtest::ShellQuote(host) + " && for i in $(seq 25); do mkdir " + part + " && cd -P " + part +
                     " || exit 1; done";
  ASSERT_EQ(drxtest::HostShell(make), 0);
  std::string to = d / "dst";
  setup::TreeFault fault;
  EXPECT_EQ(setup::CopyTree(d / "src", &to, &fault), -1);
  EXPECT_EQ(fault.path.compare(0, (d / "src\\").size(), d / "src\\"), 0) << fault.path;
  EXPECT_NE(fault.path.find(part), std::string::npos) << fault.path;
  EXPECT_NE(fault.reason.find("cannot be listed"), std::string::npos) << fault.reason;
  std::string missing = d / "missing";
  EXPECT_EQ(setup::CopyTree(missing, &to), 0);
  setupfx::RemoveFromHost(d.path());
}

}  // namespace
