/*
 * Tests the file identity helpers on real files made in a scratch folder: the name the system
 * gives an open handle (FinalPath, FinalPathAnsi), SystemName, IsSameFile on names and handles,
 * and IsLinkElsewhere. Each test builds its files through the fixture's ScratchDir; some make
 * symlinks, hard links, a share or tmpfs mounts through the host shell. Tests skip where the host
 * cannot give the setup. Paths are compared lowercased, so the system's spelling of case does not
 * fail a check unless the test looks at case itself.
 */
#include "common/file_identity.h"

#include <gtest/gtest.h>

#include "common/ansi_names.h"
#include "common/full_path.h"
#include "common/paths.h"
#include "common/handle.h"
#include "drive_letter.h"
#include "drxtest.h"
#include "host.h"

namespace {

// Lowercases byte by byte through unsigned char, since tolower on a negative char is undefined;
// only single-byte letters are folded.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Shares read, write and delete so the open never blocks the test's own later opens;
// FILE_FLAG_BACKUP_SEMANTICS lets the same call open a folder.
common::Handle OpenRead(const std::wstring& path) {
  return common::Handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// Changes the current folder for the scope of the object.
class InFolder {
 public:
  // The old folder is read before the change so the destructor can go back to it; later tests in
  // the same process resolve relative names against it.
  explicit InFolder(const std::string& dir) {
    GetCurrentDirectoryA(sizeof old_, old_);
    SetCurrentDirectoryA(dir.c_str());
  }
  ~InFolder() { SetCurrentDirectoryA(old_); }

 private:
  char old_[MAX_PATH] = {0};
};

class FileIdentity : public ::testing::Test {
 protected:
  drxtest::ScratchDir dir_{"ident"};
};

TEST_F(FileIdentity, FinalPathIsTheOrdinaryFormOfTheSystemsName) {
  std::string file = dir_.Put("Some File.txt", "x");
  // Opened by a lowercased spelling with a "\.\" step, so the case and form checked below must
  // come from the system, not from the name given.
  common::Handle h = OpenRead(common::WideFromAnsi(Lower(dir_.path()) + "\\.\\some file.txt"));
  ASSERT_TRUE(h.valid());
  std::wstring final_path = common::FinalPath(h.get());
  EXPECT_NE(final_path.compare(0, 4, L"\\\\?\\"), 0) << "no \\\\?\\ prefix";
  EXPECT_EQ(Lower(common::FinalPathAnsi(h.get())), Lower(file));
  // As the system spells it: the case the file was made with.
  EXPECT_EQ(common::LastPartOf(final_path), L"Some File.txt");
  // A relative name that names no file is expected back as it stands.
  EXPECT_EQ(Lower(common::SystemName(std::string("nowhere\\at all"))), "nowhere\\at all");
  {
    InFolder in(dir_.path());
    // Inside the folder, a relative name in other case is expected back as the file's full path.
    EXPECT_EQ(Lower(common::SystemName(std::string("SOME FILE.TXT"))), Lower(file));
  }
}

TEST_F(FileIdentity, AFileOnAShareGetsAPathThatNamesIt) {
  // Wine reaches \\server\share through $WINEPREFIX/dosdevices/unc.
  std::optional<std::string> prefix = drxtest::GetEnv("WINEPREFIX");
  if (!prefix) GTEST_SKIP() << "not under Wine";
  std::string server = drxtest::UniqueName("srv");
  // The server name is unique so runs do not collide; linking unc/<server>/share to the scratch
  // folder makes f.txt reachable as \\<server>\share\f.txt.
  std::string unc = *prefix + "/dosdevices/unc/" + server;
  ASSERT_EQ(drxtest::HostShell("mkdir -p " + drxtest::ShellQuote(unc) + " && ln -s " +
                               drxtest::ShellQuote(drxtest::HostPath(dir_.path())) + " " +
                               drxtest::ShellQuote(unc + "/share")),
            0);
  dir_.Put("f.txt", "x");
  std::string share_file = "\\\\" + server + "\\share\\f.txt";
  common::Handle h = OpenRead(common::WideFromAnsi(share_file));
  bool opened = h.valid();
  std::wstring final_path = opened ? common::FinalPath(h.get()) : L"";
  std::string raw;
  if (opened) {
    char buf[1024];
    DWORD n = GetFinalPathNameByHandleA(h.get(), buf, sizeof buf, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    raw.assign(buf, n < sizeof buf ? n : 0);
  }
  // The handle is closed and the share link removed before any ASSERT, so a failed open does not
  // leave the link behind.
  h.reset();
  drxtest::HostShell("rm -rf " + drxtest::ShellQuote(unc));
  ASSERT_TRUE(opened);
  // Wine names the file by the drive its folder is on (the share's
  // \\?\UNC\ form, which Windows gives, is taken off as ExtendedPath's
  // test shows), or by the share.
  std::string seen = Lower(common::AnsiFromWide(final_path));
  EXPECT_TRUE(seen == Lower(dir_ / "f.txt") || seen == Lower(share_file)) << seen << " from " << raw;
  // Where the system named the file by its share, FinalPath must name it by the share too.
  if (raw.compare(0, 8, "\\\\?\\UNC\\") == 0) {
    EXPECT_EQ(seen, Lower(share_file));
  }
}

TEST_F(FileIdentity, FinalPathInAFolderOutsideTheCodePageIsWideOnly) {
  std::wstring folder = common::WideFromAnsi(dir_.path()) + L"\\\u65e5\u672c";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  // Made CREATE_NEW in the folder whose name the code page cannot hold; the handle is what
  // FinalPath looks at.
  common::Handle f(CreateFileW((folder + L"\\c.nlb").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_TRUE(f.valid());
  std::wstring final_path = common::FinalPath(f.get());
  EXPECT_EQ(common::LastPartOf(common::FolderOf(final_path)), L"\u65e5\u672c");
  // The ANSI form would be "...\??\c.nlb", which names no file.
  EXPECT_EQ(common::FinalPathAnsi(f.get()), "");
}

TEST_F(FileIdentity, PastMaxPathTheNameAsGivenStandsWhereTheSystemGivesNone) {
  // Two 120-character folders push the file's path past MAX_PATH (260), so they are made through
  // ExtendedPath.
  std::string deep = dir_ / std::string(120, 'd') + "\\" + std::string(120, 'e');
  ASSERT_TRUE(CreateDirectoryW(common::ExtendedPath(dir_ / std::string(120, 'd')).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(common::ExtendedPath(deep).c_str(), nullptr));
  std::string file = deep + "\\f.txt";
  common::Handle f(CreateFileW(common::ExtendedPath(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_TRUE(f.valid());
  // Wine 8 gives no final path past MAX_PATH (ERROR_MORE_DATA whatever the
  // buffer); Windows gives the whole path.
  std::wstring final_path = common::FinalPath(f.get());
  if (!final_path.empty()) {
    EXPECT_EQ(Lower(common::AnsiFromWide(final_path)), Lower(file));
  }
  EXPECT_EQ(Lower(common::AnsiFromWide(common::SystemName(common::ExtendedPath(file)))),
            Lower(final_path.empty() ? "\\\\?\\" + file : file));
  EXPECT_TRUE(common::IsSameFile(f.get(), common::ExtendedPath(file)));
}

TEST_F(FileIdentity, OneFileUnderEverySpelling) {
  std::string file = dir_.Put("Data File.bin", "x");
  std::string other = dir_.Put("other.bin", "x");
  dir_.Put("sub\\keep", "");
  InFolder in(dir_.path());
  std::string slashes = file;
  for (char& c : slashes) c = c == '\\' ? '/' : c;
  char short_name[MAX_PATH] = {0};
  GetShortPathNameA(file.c_str(), short_name, sizeof short_name);
  // Each resolves against the current folder set above: relative, with "." and "..", other case,
  // forward slashes, and the drive with no root ("C:" plus the name); the short name and a second
  // drive letter are added where the host gives them.
  std::vector<std::string> spellings = {"Data File.bin", ".\\Data File.bin", "sub\\..\\data file.bin",
                                        "DATA FILE.BIN", slashes, file.substr(0, 2) + "Data File.bin"};
  if (short_name[0]) spellings.push_back(short_name);
  drxtest::DriveLetter drive(dir_.path());
  if (drive.ok()) {
    spellings.push_back(drive.Under("Data File.bin"));
  } else {
    ADD_FAILURE() << "no drive letter could be made";
  }
  for (const std::string& s : spellings) {
    EXPECT_TRUE(common::IsSameFile(file, s)) << s;
    EXPECT_FALSE(common::IsSameFile(other, s)) << s;
  }
  EXPECT_FALSE(common::IsSameFile(file, std::string("missing.bin")));
  // A name that names nothing is never the same file, even as itself.
  EXPECT_FALSE(common::IsSameFile(std::string("missing.bin"), std::string("missing.bin")));
  // Folders too.
  EXPECT_TRUE(common::IsSameFile(dir_.path(), std::string(".")));
  if (drive.ok()) {
    EXPECT_TRUE(common::IsSameFile(dir_.path(), drive.root()));
  }
}

TEST_F(FileIdentity, TwoNamesOfOneFileAreOneFile) {
  std::string file = dir_.Put("a.bin", "x");
  // A hard link made by the host's ln: two names, one file.
  ASSERT_EQ(drxtest::HostShell("ln " + drxtest::ShellQuote(drxtest::HostPath(file)) + " " +
                               drxtest::ShellQuote(drxtest::HostPath(dir_ / "b.bin"))),
            0);
  // The system's paths differ; the file is one.
  EXPECT_TRUE(common::IsSameFile(file, dir_ / "b.bin"));
}

TEST_F(FileIdentity, TwoFilesOfOneIdentityOnTwoMountsAreTwoFiles) {
  drxtest::SmallTmpfs one(dir_ / "one", 64), two(dir_ / "two", 64);
  if (!one.mounted() || !two.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::string a = dir_.Put("one\\f.bin", "a"), b = dir_.Put("two\\f.bin", "b");
  common::Handle ha = OpenRead(common::WideFromAnsi(a)), hb = OpenRead(common::WideFromAnsi(b));
  common::FileId ia, ib;
  ASSERT_TRUE(common::IdOfHandle(ha.get(), &ia) && common::IdOfHandle(hb.get(), &ib));
  // Only where both mounts report one id does the check mean anything; IsSameFile must then still
  // tell the files apart, so it cannot go by the id alone.
  if (ia != ib) GTEST_SKIP() << "the two mounts give the files different identities";
  EXPECT_FALSE(common::IsSameFile(ha.get(), hb.get()));
  EXPECT_FALSE(common::IsSameFile(a, b));
}

TEST_F(FileIdentity, LinksElsewhereAreToldFromTheFolderOwnEntries) {
  std::string real = dir_.Put("real.txt", "x");
  dir_.Put("inner\\own.txt", "x");
  std::string long_name = dir_.Put("a rather long name.text", "x");
  // A link to a file and a link to a folder are made beside the folder's own entries, which are
  // checked in any case.
  ASSERT_TRUE(drxtest::HostSymlink(real, dir_ / "link.txt"));
  ASSERT_TRUE(drxtest::HostSymlink(dir_ / "inner", dir_ / "dirlink"));
  EXPECT_FALSE(common::IsLinkElsewhere(dir_.path(), std::string("real.txt")));
  EXPECT_FALSE(common::IsLinkElsewhere(dir_.path(), std::string("REAL.TXT")));
  EXPECT_TRUE(common::IsLinkElsewhere(dir_.path(), std::string("link.txt")));
  EXPECT_TRUE(common::IsLinkElsewhere(dir_ / "link.txt"));
  EXPECT_TRUE(common::IsLinkElsewhere(dir_.path(), std::string("dirlink")));
  // An entry of a folder reached through a link is that folder's own.
  EXPECT_FALSE(common::IsLinkElsewhere(dir_ / "dirlink", std::string("own.txt")));
  EXPECT_FALSE(common::IsLinkElsewhere(dir_.path(), std::string("missing")));
  char short_name[MAX_PATH] = {0};
  // Only where the volume gives a short name differing from the long one: that spelling still
  // names the folder's own entry.
  if (GetShortPathNameA(long_name.c_str(), short_name, sizeof short_name) && Lower(short_name) != Lower(long_name)) {
    EXPECT_FALSE(common::IsLinkElsewhere(std::string(short_name))) << short_name;
  }
}

}  // namespace
