/*
 * Tests ReplacingFile, which writes new content to a file beside the target, named target plus "."
 * plus the tag plus ".tmp", and renames that file over the target only on Commit. A run that finds
 * that name held by a live run takes a numbered name instead. Leftovers from dead runs are
 * cleared, except those that are links. The Names and ReadWide helpers use wide calls through
 * ExtendedPath so they can reach long or non-ANSI paths. Each test gets its own scratch folder
 * from the Replacing fixture. The cases cover commit, abandon and failed writes, writers that open
 * the file by name or through stdio, a reader holding the target, links, long folders, attributes,
 * refused targets, devices and names outside the code page.
 */
#include "common/replacing_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "common/ansi_names.h"
#include "common/file_identity.h"
#include "common/full_path.h"
#include "common/paths.h"
#include "drxtest.h"
#include "host.h"

namespace {

using common::ReplaceOptions;
using common::ReplaceStatus;
using common::ReplacingFile;

// The names in a folder (wide calls, any length), sorted.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data;
  // The ExtendedPath prefix lets this list folders whose names pass MAX_PATH.
  common::FindHandle find(FindFirstFileW((common::ExtendedPath(dir) + L"\\*").c_str(), &data));
  // A folder that is missing or cannot be listed gives an empty list.
  if (!find.valid()) return names;
  do {
    std::wstring n = data.cFileName;
    if (n != L"." && n != L"..") names.push_back(common::Utf8FromWide(n));
  } while (FindNextFileW(find.get(), &data));
  // Sorting makes the comparisons independent of the order the system lists names in.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWide(const std::wstring& path) {
  // Full sharing lets this read a file that another handle still holds open. The "<missing>" text
  // stands for a file that cannot be opened.
  common::Handle h(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h.valid()) return "<missing>";
  std::string out;
  char buf[4096];
  DWORD got = 0;
  while (ReadFile(h.get(), buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
  return out;
}

// The narrow counterpart of ReadWide, with the same "<missing>" result when the file cannot be
// read.
std::string Read(const std::string& path) { return drxtest::ReadFile(path).value_or("<missing>"); }

class Replacing : public ::testing::Test {
 protected:
  // A fresh scratch folder for each test, so names left over from one test never reach another.
  drxtest::ScratchDir dir_{"repl"};
};

TEST_F(Replacing, TheNewFileTakesTheNameOnlyOnCommit) {
  std::string target = dir_.Put("out.dat", "old");
  ReplacingFile f;
  ASSERT_TRUE(f.Open(target, "tst")) << int(f.status()) << " " << f.error();
  EXPECT_TRUE(f.replaces());
  // The temporary name is the target plus ".tst.tmp", and the target keeps its old content until
  // Commit.
  EXPECT_EQ(f.temp_path(), target + ".tst.tmp");
  ASSERT_TRUE(f.Write("new data"));
  EXPECT_EQ(Read(target), "old");
  ASSERT_TRUE(f.Commit()) << f.error();
  EXPECT_EQ(Read(target), "new data");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"out.dat"});
  // After a commit only the target remains, and the object is no longer active.
  EXPECT_FALSE(f.active());

  // A target that is not there yet is made.
  std::string fresh = dir_ / "fresh.dat";
  // The one-call form also creates a target that did not exist.
  ASSERT_TRUE(common::ReplaceFileWith(fresh, "tst", "abc", 3));
  EXPECT_EQ(Read(fresh), "abc");
}

TEST_F(Replacing, AnAbandonedFileGoesAndTheOldOneStays) {
  std::string target = dir_.Put("out.dat", "old");
  {
    ReplacingFile f;
    ASSERT_TRUE(f.Open(target, "tst"));
    ASSERT_TRUE(f.Write("half"));
  }
  EXPECT_EQ(Read(target), "old");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"out.dat"});
  ReplacingFile g;
  ASSERT_TRUE(g.Open(target, "tst"));
  g.Abandon();
  // After Abandon, a Commit fails with kClosed.
  EXPECT_FALSE(g.Commit());
  EXPECT_EQ(g.status(), ReplaceStatus::kClosed);
  EXPECT_EQ(Read(target), "old");
}

TEST_F(Replacing, AWriteThatFailsHalfWayLeavesTheOldFile) {
  drxtest::SmallTmpfs disk(dir_ / "disk", 64);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::string target = dir_.Put("disk\\out.dat", "old");
  ReplacingFile f;
  ASSERT_TRUE(f.Open(target, "tst"));
  std::string big(256 * 1024, 'x');
  // A write larger than the small disk fails with kWrite and keeps the system's disk-full error.
  EXPECT_FALSE(f.Write(big));
  EXPECT_EQ(f.status(), ReplaceStatus::kWrite);
  EXPECT_EQ(f.error(), static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_FALSE(f.Commit());
  // The first failure sticks: a later Commit fails and reports the same status.
  EXPECT_EQ(f.status(), ReplaceStatus::kWrite);
  EXPECT_EQ(Read(target), "old");
  // The partly written temporary file is removed as well.
  EXPECT_EQ(Names(disk.path()), std::vector<std::string>{"out.dat"});
}

TEST_F(Replacing, AWriterByNameIsCheckedForWhatReachedTheDisk) {
  std::string target = dir_.Put("out.dat", "old");
  ReplaceOptions by_name;
  // With kByName the caller opens temp_path itself, and Commit is given the size it meant to write
  // to check against.
  by_name.writer = common::WriteThrough::kByName;
  {
    ReplacingFile f;
    ASSERT_TRUE(f.Open(target, "tst", by_name));
    ASSERT_FALSE(f.temp_path().empty());
    // Opened as the core library opens a file to write: sharing reads only.
    common::Handle w(CreateFileA(f.temp_path().c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(w.valid()) << GetLastError();
    DWORD put = 0;
    ASSERT_TRUE(WriteFile(w.get(), "abc", 3, &put, nullptr));
    // The writer's handle shares reads only, not deletion, so it has to be closed before Commit
    // can rename the file.
    w.reset();
    // Four bytes were meant; three reached the file (a lost last flush).
    EXPECT_FALSE(f.Commit(4));
    // A size mismatch fails with kSize, removes the temporary file and leaves the target as it
    // was.
    EXPECT_EQ(f.status(), ReplaceStatus::kSize);
    EXPECT_EQ(Read(target), "old");
    EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"out.dat"});
  }
  ReplacingFile g;
  ASSERT_TRUE(g.Open(target, "tst", by_name));
  FILE* out = fopen(g.temp_path().c_str(), "wb");
  ASSERT_NE(out, nullptr);
  fputs("abcd", out);
  fclose(out);
  // Four bytes written through fopen match the size given, so the commit succeeds.
  ASSERT_TRUE(g.Commit(4)) << g.error();
  EXPECT_EQ(Read(target), "abcd");
}

TEST_F(Replacing, AStdioWriterGoesThroughTheHandle) {
  std::string target = dir_.Put("out.dat", "old");
  ReplacingFile f;
  ASSERT_TRUE(f.Open(target, "tst"));
  // OpenStdio hands back a stream on the temporary file, which is flushed and closed before
  // Commit.
  FILE* out = f.OpenStdio();
  ASSERT_NE(out, nullptr);
  fputs("line\n", out);
  EXPECT_EQ(fflush(out), 0);
  EXPECT_EQ(fclose(out), 0);
  ASSERT_TRUE(f.Commit(5));
  EXPECT_EQ(Read(target), "line\n");
}

// A reader that holds the target without sharing it for deleting (another
// run reading the file it is about to replace) keeps the new file from its
// name only for as long as it holds it.
TEST_F(Replacing, ATargetHeldByAReaderForAMomentIsStillReplaced) {
  std::string target = dir_.Put("out.dat", "old");
  ReplacingFile f;
  ASSERT_TRUE(f.Open(target, "tst"));
  ASSERT_TRUE(f.Write("new"));
  // This handle shares reads only, so the target cannot be replaced while it is open.
  HANDLE reader = CreateFileA(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::thread release([reader] {
    Sleep(300);
    CloseHandle(reader);
  });
  // Commit has to keep trying for at least the 300 ms the other thread holds the handle.
  bool committed = f.Commit();
  // Joining before the checks makes sure the handle is closed whatever the outcome.
  release.join();
  EXPECT_TRUE(committed) << int(f.status()) << " " << f.error();
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Names(dir_.path()), std::vector<std::string>{"out.dat"});
}

TEST_F(Replacing, AKilledRunsFilesBesideTheTargetGo) {
  std::string target = dir_.Put("out.dat", "old");
  dir_.Put("out.dat.tst.tmp", "left by a killed run");
  dir_.Put("out.dat.tst.3.tmp", "left by another");
  dir_.Put("OUT.DAT.TST.7.TMP", "left under another case");
  dir_.Put("out.dat.other.tmp", "not ours");
  // Leftovers with this tag, with or without a number and in any letter case, are removed, while a
  // file with another tag stays.
  ASSERT_TRUE(common::ReplaceFileWith(target, "tst", "new", 3));
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"out.dat", "out.dat.other.tmp"}));
}

// Another run of the same program, started with the arguments of
// common_live_writer; ready once its file beside the target is written.
drxtest::Process StartLiveRun(const std::vector<std::string>& args, const std::string& ready) {
  drxtest::RunSpec run;
  // The helper program is started with the same arguments a test would give a live writer.
  run.program = drxtest::TestProgram("common_live_writer");
  run.args = args;
  drxtest::Process live = drxtest::Process::Start(run);
  // The loop polls in 10 ms steps, up to 2000 times, until the ready file appears or the process
  // ends or never started. The caller asserts on the ready file.
  for (int i = 0; i < 2000 && live.started() && !drxtest::FileExists(ready) && !live.Wait(10); ++i) {
  }
  return live;
}

TEST_F(Replacing, ALeftoverNameThatIsALinkIsLeftAlone) {
  std::string target = dir_.Put("out.dat", "old");
  std::string users = dir_.Put("elsewhere\\users.dat", "the user's");
  // The leftover temporary name is a link that leads to a user's file.
  ASSERT_TRUE(drxtest::HostSymlink(users, target + ".tst.tmp"));
  ASSERT_TRUE(common::ReplaceFileWith(target, "tst", "new", 3));
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Read(users), "the user's");
  // The link is neither removed nor written through: its target keeps its content and the link is
  // still there.
  EXPECT_TRUE(common::IsLinkElsewhere(target + ".tst.tmp"));
}

TEST_F(Replacing, ALiveRunsFileIsLeftAlone) {
  std::string target = dir_.Put("out.dat", "old");
  std::string ready = dir_ / "ready", go = dir_ / "go";
  drxtest::Process live = StartLiveRun({target, "tst", ready, go}, ready);
  ASSERT_TRUE(drxtest::FileExists(ready)) << "the live run ended: " << live.ExitCode();
  std::string live_file = target + ".tst.tmp";
  ASSERT_EQ(Read(live_file), "live");
  {
    ReplacingFile f;
    ASSERT_TRUE(f.Open(target, "tst")) << int(f.status());
    // The live run holds the plain temporary name, so this run takes the one numbered 1 and leaves
    // the live run's file alone.
    EXPECT_EQ(f.temp_path(), target + ".tst.1.tmp");
    ASSERT_TRUE(f.Write("mine"));
    ASSERT_TRUE(f.Commit());
  }
  EXPECT_EQ(Read(target), "mine");
  EXPECT_EQ(Read(live_file), "live");
  // The live run still puts its own file in place.
  ASSERT_TRUE(drxtest::WriteFile(go, ""));
  ASSERT_TRUE(live.Wait(20000));
  EXPECT_EQ(live.ExitCode(), 0u);
  EXPECT_EQ(Read(target), "live");
  // Neither run leaves a temporary file behind.
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"go", "out.dat", "ready"}));
}

TEST_F(Replacing, AKilledRunsFileGoesWithTheNextRun) {
  std::string target = dir_.Put("out.dat", "old");
  std::string ready = dir_ / "ready";
  drxtest::Process live = StartLiveRun({target, "tst", ready}, ready);
  ASSERT_TRUE(drxtest::FileExists(ready)) << "the live run ended: " << live.ExitCode();
  live.Kill();
  EXPECT_EQ(Read(target + ".tst.tmp"), "live");
  ASSERT_TRUE(common::ReplaceFileWith(target, "tst", "next", 4));
  EXPECT_EQ(Read(target), "next");
  // Once its writer is killed, a run's file counts as a leftover and the next replacement removes
  // it.
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"out.dat", "ready"}));
}

TEST_F(Replacing, AFolderNearMaxPathStillTakesTheFileBeside) {
  // Each length keeps the target, the folder plus "\x", at 259 characters or fewer, while the
  // temporary name goes past MAX_PATH. For example, 257 plus 2 is 259, and adding ".tst.tmp" makes
  // 267.
  for (size_t length : {247u, 250u, 257u}) {
    std::string folder = dir_.path() + "\\";
    // The scratch path is padded with 'f' characters up to the exact length.
    folder += std::string(length - folder.size(), 'f');
    ASSERT_EQ(folder.size(), length);
    // The folder is created through the extended wide form so that these lengths can be made.
    ASSERT_TRUE(CreateDirectoryW(common::ExtendedPath(folder).c_str(), nullptr)) << length;
    std::string target = folder + "\\x";
    ASSERT_LE(target.size(), 259u);
    ASSERT_TRUE(common::ReplaceFileWith(target, "tst", "old", 3)) << length;
    ReplacingFile f;
    ASSERT_TRUE(f.Open(target, "tst")) << length << " " << f.error();
    // Without its prefix, the wide temporary path equals the target name plus the usual suffix.
    EXPECT_EQ(common::OrdinaryPath(f.temp_path_wide()), common::WideFromAnsi(target + ".tst.tmp"));
    ASSERT_TRUE(f.Write("new"));
    ASSERT_TRUE(f.Commit()) << length << " " << f.error();
    EXPECT_EQ(ReadWide(common::ExtendedPath(target)), "new") << length;
    EXPECT_EQ(Names(folder), std::vector<std::string>{"x"}) << length;
  }
}

TEST_F(Replacing, ALinkIsFollowedOrRefusedAsAsked) {
  std::string real = dir_.Put("elsewhere\\real.dat", "old");
  ASSERT_TRUE(drxtest::MakeDirs(dir_ / "here"));
  std::string link = dir_ / "here\\link.dat";
  ASSERT_TRUE(drxtest::HostSymlink(real, link));
  ReplaceOptions refuse;
  refuse.links = common::LinkPolicy::kRefuse;
  ReplacingFile r;
  // With kRefuse, opening through a link fails with kLink and the file it leads to is untouched.
  EXPECT_FALSE(r.Open(link, "tst", refuse));
  EXPECT_EQ(r.status(), ReplaceStatus::kLink);
  EXPECT_EQ(Read(real), "old");

  ReplacingFile f;
  ASSERT_TRUE(f.Open(link, "tst")) << int(f.status()) << " " << f.error();
  // Written beside the file the link leads to, and renamed over that.
  EXPECT_EQ(common::FolderOf(f.temp_path()), dir_ / "elsewhere");
  ASSERT_TRUE(f.Write("new"));
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(Read(real), "new");
  EXPECT_EQ(Read(link), "new");
  EXPECT_TRUE(common::IsLinkElsewhere(link));
  EXPECT_EQ(Names(dir_ / "here"), std::vector<std::string>{"link.dat"});
  EXPECT_EQ(Names(dir_ / "elsewhere"), std::vector<std::string>{"real.dat"});
}

TEST_F(Replacing, TheTargetsAttributesAreKeptWhenAsked) {
  std::string target = dir_.Put("out.dat", "old");
  ASSERT_TRUE(SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_HIDDEN));
  ReplaceOptions keep;
  keep.keep_attributes = true;
  ASSERT_TRUE(common::ReplaceFileWith(target, "tst", "new", 3, keep));
  // keep_attributes carries the hidden attribute over to the new file.
  EXPECT_TRUE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  ASSERT_TRUE(common::ReplaceFileWith(target, "tst", "newer", 5));
  // Without that option the new file does not keep the hidden attribute.
  EXPECT_FALSE(GetFileAttributesA(target.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(Read(target), "newer");
}

TEST_F(Replacing, WhatIsNoFileToReplaceIsRefused) {
  ASSERT_TRUE(drxtest::MakeDirs(dir_ / "folder"));
  std::string read_only = dir_.Put("ro.dat", "old");
  ASSERT_TRUE(SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_READONLY));
  struct Case {
    std::string target;
    ReplaceStatus status;
  };
  // Folders, read-only files and NUL are refused as kNotAFile, a missing folder as kNoFolder, and
  // an empty or unusable name as kBadName.
  const Case cases[] = {
      {dir_ / "folder", ReplaceStatus::kNotAFile},
      {read_only, ReplaceStatus::kNotAFile},
      {dir_ / "missing\\x.dat", ReplaceStatus::kNoFolder},
      {"", ReplaceStatus::kBadName},
      {dir_ / "lost?.dat", ReplaceStatus::kBadName},  // a name an ANSI call lost
      {"NUL", ReplaceStatus::kNotAFile},
  };
  for (const Case& c : cases) {
    ReplacingFile f;
    EXPECT_FALSE(f.Open(c.target, "tst")) << c.target;
    EXPECT_EQ(f.status(), c.status) << c.target;
  }
  ReplacingFile bad_tag;
  // A tag containing a backslash is refused as a bad name.
  EXPECT_FALSE(bad_tag.Open(dir_ / "x.dat", "a\\b"));
  EXPECT_EQ(bad_tag.status(), ReplaceStatus::kBadName);
  EXPECT_EQ(Read(read_only), "old");
  // Clearing read-only lets the scratch folder be removed afterwards.
  SetFileAttributesA(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
  // None of the refused opens left a temporary file behind.
  EXPECT_EQ(Names(dir_.path()), (std::vector<std::string>{"folder", "ro.dat"}));
}

TEST_F(Replacing, ADeviceIsWrittenInPlaceWhenAsked) {
  ReplaceOptions devices;
  devices.devices_in_place = true;
  ReplacingFile f;
  ASSERT_TRUE(f.Open(std::string("NUL"), "tst", devices)) << int(f.status());
  // With devices_in_place, NUL is opened and written where it is, with no file beside it.
  EXPECT_TRUE(f.in_place());
  EXPECT_TRUE(f.Write("gone"));
  EXPECT_TRUE(f.Commit());
}

TEST_F(Replacing, AWideNameOutsideTheCodePage) {
  std::wstring folder = common::WideFromAnsi(dir_.path()) + L"\\\u65e5\u672c";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  std::wstring target = folder + L"\\c.nlb";
  // The wide form can create and then replace a target whose folder name lies outside the ANSI
  // code page.
  ASSERT_TRUE(common::ReplaceFileWith(target, "tst", "one", 3));
  ASSERT_TRUE(common::ReplaceFileWith(target, "tst", "two", 3));
  EXPECT_EQ(ReadWide(target), "two");
  ReplacingFile f;
  ASSERT_TRUE(f.Open(target, "tst"));
  // An empty temp_path means no ANSI name reaches the temporary file.
  EXPECT_EQ(f.temp_path(), "");  // no ANSI name reaches it
}

}  // namespace
