// Backup onto a series of disks and restore from them, with the prompts
// answered at a console (or on standard input when there is none) and the
// disks changed while rawcopy waits. The drive (a letter the drive-letter
// fixture picks) and the devices Q: and PHYSICALDRIVE7 are links in the
// prefix's dosdevices made by each test.
#include <gtest/gtest.h>

#include <memory>

#include "console.h"
#include "drive_letter.h"
#include "drxtest.h"
#include "rawcopy_harness.h"

using drxtest::Lf;
using drxtest::RunResult;
using drxtest::ScratchDir;
using rawcopy_test::Count;
using rawcopy_test::DosDevice;
using rawcopy_test::Pattern;
using rawcopy_test::ReadOrMissing;
using rawcopy_test::Upper;
using drxtest::SmallTmpfs;
using rawcopy_test::WriteTime;

namespace {

const uint64_t kSourceTime = 0x01D2345600000000ULL;
const char kFirstBackupDisk[] = "Insert first backup disk and press enter...";
const char kFirstRestoreDisk[] = "Insert first disk to restore and press enter";
const char kNoFirstPiece[] = "Could not find file *.000.\n";

std::string U64(uint64_t v) {
  std::string s;
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}

class RawcopyBackup : public ::testing::Test {
 protected:
  void SetUp() override {
    drxtest::MakeDirs(dir_ / "empty");
    drive_ = std::make_unique<drxtest::DriveLetter>(dir_ / "empty");
    ASSERT_TRUE(drive_->ok()) << "cannot make a drive letter in the prefix";
    letter_ = drive_->drive();
  }

  // A disk of the given capacity (a tmpfs); skips the test where no tmpfs
  // can be mounted.
  std::string SmallDiskDir(unsigned kb) {
    std::string path = dir_ / ("disk" + std::to_string(disks_.size() + 1));
    disks_.push_back(std::make_unique<SmallTmpfs>(path, kb));
    return disks_.back()->mounted() ? path : std::string();
  }
  std::string PlainDisk(const std::string& name) {
    std::string path = dir_ / name;
    drxtest::MakeDirs(path);
    return path;
  }
  void Insert(const std::string& disk) { ASSERT_TRUE(drive_->Repoint(disk)); }

  // Runs rawcopy at a console; at each prompt the next disk goes in and
  // Enter is pressed. Returns the exit code.
  uint32_t AtConsole(const std::vector<std::string>& args, const std::vector<std::string>& disks,
                     const char* first_prompt, const char* next_prompt, std::string* out) {
    drxtest::Console s;
    EXPECT_TRUE(s.Start(drxtest::Program("rawcopy"), args));
    Insert(disks[0]);
    EXPECT_TRUE(s.WaitForText(first_prompt)) << s.Output();
    s.PressEnter();
    for (size_t k = 1; k < disks.size(); ++k) {
      std::string prompt = std::string(next_prompt) + "(#" + std::to_string(k + 1) + ") and press enter...";
      if (!s.WaitForText(prompt)) break;
      Insert(disks[k]);
      s.PressEnter();
    }
    EXPECT_TRUE(s.Finish()) << s.Output();
    *out = s.Output();
    return s.exit_code();
  }

  // Without a console: answers come from standard input, one line each.
  RunResult Detached(const std::vector<std::string>& args, const std::string& input) {
    return rawcopy_test::RunWithoutConsole(drxtest::Program("rawcopy"), args, input);
  }

  // A piece of a backup as rawcopy leaves it: its source's time on it.
  static void PutPiece(const std::string& path, const std::string& bytes, uint64_t time = kSourceTime) {
    ASSERT_TRUE(drxtest::WriteFile(path, bytes));
    ASSERT_TRUE(rawcopy_test::SetWriteTime(path, time));
  }

  // A disk whose entries hold no piece 000: four tries, each printing
  // per_try (what the search passed over) before "Could not find file",
  // and exit 2; with a piece 000 added, the restore takes it.
  void NoFirstPieceUntilOneIsAdded(const std::string& disk, const std::string& per_try) {
    std::string restore = PlainDisk("restore");
    RunResult r = Detached({"-r", letter_, restore}, "\n\n\n\n");
    EXPECT_EQ(r.exit_code, 2u) << r.out;
    std::string expected;
    for (int i = 0; i < 4; ++i) expected += std::string(kFirstRestoreDisk) + "\n" + per_try + kNoFirstPiece;
    EXPECT_EQ(Lf(r.out), expected);
    EXPECT_TRUE(rawcopy_test::ListFiles(restore).empty());

    PutPiece(disk + "\\DATA.000", U64(5) + U64(8) + "DATA.DBF" + "12345");
    r = Detached({"-r", letter_, restore}, "\n");
    EXPECT_EQ(r.exit_code, 0u) << r.out;
    EXPECT_EQ(ReadOrMissing(restore + "\\DATA.DBF"), "12345");
    EXPECT_EQ(rawcopy_test::ListFiles(restore), std::vector<std::string>{"DATA.DBF"});
  }

  std::string Source(const std::string& name, size_t size) {
    std::string path = dir_.Put(name, Pattern(size, 3));
    EXPECT_TRUE(rawcopy_test::SetWriteTime(path, kSourceTime));
    return path;
  }

  void BackupAndRestoreAcross(size_t size, size_t disks_wanted) {
    std::string src = Source("data.dbf", size);
    std::vector<std::string> disks;
    for (size_t i = 0; i < disks_wanted; ++i) {
      disks.push_back(SmallDiskDir(200));
      if (disks.back().empty()) GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    std::string out;
    uint32_t code = AtConsole({"-b", src, letter_}, disks, kFirstBackupDisk, "Insert next backup disk ", &out);
    EXPECT_EQ(code, 0u) << out;
    std::string expected = "\nBacking up file " + Upper(src) + "\n" + kFirstBackupDisk + "\n";
    for (size_t k = 2; k <= disks_wanted; ++k) {
      expected += "Insert next backup disk (#" + std::to_string(k) + ") and press enter...\n";
    }
    EXPECT_EQ(out, expected);

    std::string header = U64(size) + U64(8) + "DATA.DBF";
    std::string first = ReadOrMissing(disks[0] + "\\DATA.000");
    EXPECT_EQ(first.substr(0, header.size()), header);
    size_t stored = 0;
    for (size_t i = 0; i < disks_wanted; ++i) {
      char name[16];
      snprintf(name, sizeof name, "DATA.%03zu", i);
      EXPECT_EQ(rawcopy_test::ListFiles(disks[i]), std::vector<std::string>{name}) << "disk " << i + 1;
      stored += ReadOrMissing(disks[i] + "\\" + name).size();
      EXPECT_EQ(WriteTime(disks[i] + "\\" + name), kSourceTime) << name;
    }
    EXPECT_EQ(stored, size + header.size());

    std::string restore = PlainDisk("restore");
    code = AtConsole({"-r", letter_, restore}, disks, kFirstRestoreDisk, "Insert next disk to restore ", &out);
    EXPECT_EQ(code, 0u) << out;
    expected = std::string(kFirstRestoreDisk) + "\n";
    for (size_t k = 2; k <= disks_wanted; ++k) {
      expected += "Insert next disk to restore (#" + std::to_string(k) + ") and press enter...\n";
    }
    EXPECT_EQ(out, expected);
    EXPECT_EQ(rawcopy_test::ListFiles(restore), std::vector<std::string>{"DATA.DBF"});
    EXPECT_TRUE(ReadOrMissing(restore + "\\DATA.DBF") == Pattern(size, 3)) << "restored data differ";
    EXPECT_EQ(WriteTime(restore + "\\DATA.DBF"), kSourceTime);
  }

  ScratchDir dir_{"rcbak"};
  std::vector<std::unique_ptr<SmallTmpfs>> disks_;  // unmounted after the link is gone
  std::unique_ptr<drxtest::DriveLetter> drive_;  // the drive whose disks are changed
  std::string letter_;                            // "X:"
};

TEST_F(RawcopyBackup, TwoDisksThenARestoreIdenticalToTheSource) { BackupAndRestoreAcross(300000, 2); }

TEST_F(RawcopyBackup, ThreeDisksThenARestoreIdenticalToTheSource) { BackupAndRestoreAcross(500000, 3); }

TEST_F(RawcopyBackup, RestoreWithoutADiskAsksFourTimes) {
  std::string restore = PlainDisk("restore");
  drxtest::Console s;
  ASSERT_TRUE(s.Start(drxtest::Program("rawcopy"), {"-r", letter_, restore}));
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(s.WaitForText(kFirstRestoreDisk, i)) << s.Output();
    s.PressEnter();
  }
  ASSERT_TRUE(s.Finish());
  EXPECT_EQ(s.exit_code(), 2u);
  std::string pair = std::string(kFirstRestoreDisk) + "\n" + kNoFirstPiece;
  EXPECT_EQ(s.Output(), pair + pair + pair + pair);
  EXPECT_TRUE(rawcopy_test::ListFiles(restore).empty());
}

TEST_F(RawcopyBackup, ALaterPieceMissingEndsTheRestoreAfterFourTries) {
  std::string disk1 = PlainDisk("one");
  std::string data = Pattern(5000, 1);
  drxtest::WriteFile(disk1 + "\\DATA.000", U64(9000) + U64(8) + "DATA.DBF" + data);
  std::string restore = PlainDisk("restore");
  Insert(disk1);
  drxtest::Console s;
  ASSERT_TRUE(s.Start(drxtest::Program("rawcopy"), {"-r", letter_, restore}));
  ASSERT_TRUE(s.WaitForText(kFirstRestoreDisk));
  s.PressEnter();
  const std::string next = "Insert next disk to restore (#2) and press enter...";
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(s.WaitForText(next, i)) << s.Output();
    s.PressEnter();
  }
  ASSERT_TRUE(s.Finish());
  EXPECT_EQ(s.exit_code(), 2u);
  std::string missing = "File " + letter_ + "\\DATA.001 not found.\n";
  EXPECT_EQ(s.Output(), std::string(kFirstRestoreDisk) + "\n" + next + "\n" + missing + next + "\n" + missing +
                            next + "\n" + missing + next + "\n");
}

TEST_F(RawcopyBackup, WithoutAConsoleTheAnswersComeFromStandardInput) {
  Insert(PlainDisk("disk"));
  std::string src = Source("notes.txt", 70000);
  RunResult r = Detached({"-b", src, letter_}, "\r\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(Lf(r.out), "\nBacking up file " + Upper(src) + "\n" + kFirstBackupDisk + "\n");
  EXPECT_EQ(ReadOrMissing(dir_ / "disk\\NOTES.000"), U64(70000) + U64(9) + "NOTES.TXT" + Pattern(70000, 3));

  std::string restore = PlainDisk("restore");
  r = Detached({"-r", letter_, restore}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(Lf(r.out), std::string(kFirstRestoreDisk) + "\n");
  EXPECT_TRUE(ReadOrMissing(restore + "\\NOTES.TXT") == Pattern(70000, 3));
}

TEST_F(RawcopyBackup, NoConsoleAndNoInputDoesNotHang) {
  Insert(PlainDisk("disk"));
  std::string src = Source("data.dbf", 1000);
  RunResult r = Detached({"-b", src, letter_}, "");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 3u);
  EXPECT_EQ(Lf(r.out), "\nBacking up file " + Upper(src) + "\n" + kFirstBackupDisk);
  EXPECT_TRUE(rawcopy_test::ListFiles(dir_ / "disk").empty());

  std::string restore = PlainDisk("restore");
  r = Detached({"-r", letter_, restore}, "");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2u);
  EXPECT_EQ(Lf(r.out), kFirstRestoreDisk);

  // Input that ends after the first answer.
  drxtest::WriteFile(dir_ / "disk\\DATA.000", U64(2000) + U64(8) + "DATA.DBF" + Pattern(1000));
  r = Detached({"-r", letter_, restore}, "\n");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2u);
  EXPECT_EQ(Lf(r.out), std::string(kFirstRestoreDisk) + "\nInsert next disk to restore (#2) and press enter...");
}

TEST_F(RawcopyBackup, HostilePieceHeadersAreRefusedWithNothingWritten) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  std::string restore = PlainDisk("out\\restore");
  const std::string body = "payload";
  struct Case {
    const char* what;
    std::string header;
    bool message;
  };
  std::string long_name(250, 'n');  // fits 255, but not with the output folder
  const std::vector<Case> cases = {
      {"parent folder", U64(7) + U64(7) + "..\\evil", true},
      {"slash", U64(7) + U64(6) + "../bad", true},
      {"absolute path", U64(7) + U64(6) + "C:\\bad", true},
      {"stream name", U64(7) + U64(9) + "evil:data", true},
      {"dot dot", U64(7) + U64(2) + "..", true},
      {"device name", U64(7) + U64(3) + "CON", true},
      {"port named with a superscript digit", U64(7) + U64(8) + "COM\xB9.txt", true},
      {"control character", U64(7) + U64(4) + "a\nb", true},
      {"huge length", U64(7) + U64(1ULL << 40) + "x", true},
      {"too long for the folder", U64(7) + U64(long_name.size()) + long_name, true},
      {"cut inside the name", U64(7) + U64(20) + "short", false},
      {"cut inside the sizes", U64(7).substr(0, 5), false},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(drxtest::WriteFile(disk + "\\DATA.000", c.header + body));
    RunResult r = Detached({"-r", letter_, restore}, "\n");
    EXPECT_EQ(r.exit_code, 2u) << c.what;
    std::string expected = std::string(kFirstRestoreDisk) + "\n";
    if (c.message) expected += "RAWCOPY - Invalid backup piece " + letter_ + "\\DATA.000.\n";
    EXPECT_EQ(Lf(r.out), expected) << c.what;
    EXPECT_TRUE(rawcopy_test::ListFiles(restore).empty()) << c.what;
    EXPECT_TRUE(rawcopy_test::ListFiles(dir_ / "out").empty()) << c.what;
    EXPECT_FALSE(drxtest::FileExists(dir_ / "evil")) << c.what;
  }
}

TEST_F(RawcopyBackup, RestoreWritesNoMoreThanTheRecordedTotal) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  drxtest::WriteFile(disk + "\\DATA.000", U64(5) + U64(8) + "DATA.DBF" + "12345EXTRA");
  std::string restore = PlainDisk("restore");
  RunResult r = Detached({"-r", letter_, restore}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(ReadOrMissing(restore + "\\DATA.DBF"), "12345");
  // An empty source still gets piece 000, and restores as an empty file.
  DeleteFileA((disk + "\\DATA.000").c_str());
  std::string empty = dir_.Put("empty.dbf", "");
  r = Detached({"-b", empty, letter_}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(ReadOrMissing(disk + "\\EMPTY.000"), U64(0) + U64(9) + "EMPTY.DBF");
  r = Detached({"-r", letter_, restore}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(ReadOrMissing(restore + "\\EMPTY.DBF"), "");
}

TEST_F(RawcopyBackup, NamesWithPercentSignsAreNotFormats) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  std::string src = Source("p%s%n%x.dbf", 3000);
  RunResult r = Detached({"-b", src, letter_}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(rawcopy_test::ListFiles(disk), std::vector<std::string>{"P%S%N%X.000"});
  std::string restore = PlainDisk("restore");
  r = Detached({"-r", letter_, restore}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(restore + "\\P%S%N%X.DBF") == Pattern(3000, 3));
}

// Windows drops the trailing dots and blanks of a file name, so a source
// named with them is the file without them, and restores under that name.
TEST_F(RawcopyBackup, ASourceNamedWithTrailingDotsOrBlanksRestoresUnderItsRealName) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  std::string src = Source("data.dbf", 3000);
  int n = 0;
  for (const char* suffix : {".", " ", ". ."}) {
    DeleteFileA((disk + "\\DATA.000").c_str());
    RunResult r = Detached({"-b", src + suffix, letter_}, "\n");
    EXPECT_EQ(r.exit_code, 0u) << suffix << r.out;
    EXPECT_EQ(rawcopy_test::ListFiles(disk), std::vector<std::string>{"DATA.000"}) << suffix;
    EXPECT_EQ(ReadOrMissing(disk + "\\DATA.000").substr(0, 24), U64(3000) + U64(8) + "DATA.DBF") << suffix;
    std::string restore = PlainDisk("restore" + std::to_string(++n));
    r = Detached({"-r", letter_, restore}, "\n");
    EXPECT_EQ(r.exit_code, 0u) << suffix << r.out;
    EXPECT_EQ(Lf(r.out), std::string(kFirstRestoreDisk) + "\n") << suffix;
    EXPECT_EQ(rawcopy_test::ListFiles(restore), std::vector<std::string>{"DATA.DBF"}) << suffix;
    EXPECT_TRUE(ReadOrMissing(restore + "\\DATA.DBF") == Pattern(3000, 3)) << suffix;
  }
}

TEST_F(RawcopyBackup, ADeviceIsBackedUpWithoutANameAndRestoredAsRawfile) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  std::string image = dir_.Put("device.img", Pattern(300 * 1024, 9));
  DosDevice device("q::", image);
  ASSERT_TRUE(device.ok());
  RunResult r = Detached({"-b", "\\\\.\\q:", letter_}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(Lf(r.out), std::string("\nBacking up file \\\\.\\q:\n") + kFirstBackupDisk + "\n");
  EXPECT_EQ(rawcopy_test::ListFiles(disk), std::vector<std::string>{"RAWFILE.000"});
  std::string piece = ReadOrMissing(disk + "\\RAWFILE.000");
  EXPECT_EQ(piece.size(), 16u + 300 * 1024);
  EXPECT_EQ(piece.substr(0, 16), U64(300 * 1024) + U64(0));

  std::string restore = PlainDisk("restore");
  r = Detached({"-r", letter_, restore}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(restore + "\\RAWFILE") == Pattern(300 * 1024, 9));

  // A physical drive is read from byte 1024 on, and the header says so.
  DosDevice drive("physicaldrive7", image);
  ASSERT_TRUE(drive.ok());
  r = Detached({"-b", "\\\\.\\physicaldrive7", letter_}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(Lf(r.out), std::string("\nBacking up file \\\\.\\PHYSICALDRIVE7\n") + kFirstBackupDisk + "\n");
  piece = ReadOrMissing(disk + "\\RAWFILE.000");
  EXPECT_EQ(piece.substr(0, 16), U64(299 * 1024) + U64(0));
  EXPECT_TRUE(piece.substr(16) == Pattern(300 * 1024, 9).substr(1024));
}

// A device whose size cannot be found (an empty image gives none) is not
// backed up: the header could not say how much follows.
TEST_F(RawcopyBackup, ADeviceWithoutAKnownSizeIsRefusedWithNoPieceWritten) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  std::string image = dir_.Put("nosize.img", "");
  DosDevice device("q::", image);
  ASSERT_TRUE(device.ok());
  RunResult r = Detached({"-b", "\\\\.\\q:", letter_}, "\n");
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2u) << r.out;
  EXPECT_EQ(Lf(r.out), "");
  EXPECT_TRUE(rawcopy_test::ListFiles(disk).empty());
}

// A restore into the backup disk itself, whose stored name is the name of a
// piece there, would write over what it reads: refused before anything is
// written, whichever spelling of the folder is used.
TEST_F(RawcopyBackup, RestoreOntoOneOfItsOwnPiecesIsRefused) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  const std::string data = Pattern(6000, 2);
  struct Case {
    std::string stored_name;
    std::string destination;
  };
  const std::vector<Case> cases = {
      {"DATA.000", letter_ + "\\"},
      {"data.000", disk},
      {"DATA.001", letter_ + "\\"},
      {"DATA.002", disk + "\\"},
  };
  for (const auto& c : cases) {
    std::string first = U64(3 * data.size()) + U64(c.stored_name.size()) + c.stored_name + data;
    PutPiece(disk + "\\DATA.000", first);
    PutPiece(disk + "\\DATA.001", data);
    PutPiece(disk + "\\DATA.002", data);
    RunResult r = Detached({"-r", letter_, c.destination}, "\n\n\n");
    EXPECT_EQ(r.exit_code, 1u) << c.stored_name << " " << c.destination << ": " << r.out;
    EXPECT_EQ(Lf(r.out), std::string(kFirstRestoreDisk) + "\nRAWCOPY - Cannot copy file to itself\n")
        << c.stored_name;
    EXPECT_TRUE(ReadOrMissing(disk + "\\DATA.000") == first) << c.stored_name;
    EXPECT_TRUE(ReadOrMissing(disk + "\\DATA.001") == data) << c.stored_name;
    EXPECT_TRUE(ReadOrMissing(disk + "\\DATA.002") == data) << c.stored_name;
  }
  // Another name in the same folder restores.
  std::string first = U64(data.size()) + U64(8) + "DATA.DBF" + data;
  ASSERT_TRUE(drxtest::WriteFile(disk + "\\DATA.000", first));
  RunResult r = Detached({"-r", letter_, letter_ + "\\"}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(disk + "\\DATA.DBF") == data);
}

// Without a console an answer ends at CR, at LF or at CR LF, and a CR LF is
// one answer: here two answers reach the second prompt once, and the third
// prompt finds the input at its end.
TEST_F(RawcopyBackup, StandardInputAnswersEndAtCrLfOrCrLf) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  drxtest::WriteFile(disk + "\\DATA.000", U64(9000) + U64(8) + "DATA.DBF" + Pattern(5000, 1));
  const std::string next = "Insert next disk to restore (#2) and press enter...";
  const std::string expected =
      std::string(kFirstRestoreDisk) + "\n" + next + "\nFile " + letter_ + "\\DATA.001 not found.\n" + next;
  for (const char* input : {"\r\r", "\n\n", "\r\n\r\n", "\r\n\n", "x\ry\r\n"}) {
    std::string restore = PlainDisk("restore");
    RunResult r = Detached({"-r", letter_, restore}, input);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 2u) << testing::PrintToString(std::string(input));
    EXPECT_EQ(Lf(r.out), expected) << testing::PrintToString(std::string(input));
  }
}

// A restore that ends before its total (the next disk never comes) over a
// file of the stored name: that file keeps its data, and nothing else is
// left in the folder. With no file there before, the part restored stays.
TEST_F(RawcopyBackup, ARestoreThatFailsLeavesTheFileItWouldHaveReplacedAsItWas) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  const std::string data = Pattern(1000, 4);
  drxtest::WriteFile(disk + "\\DATA.000", U64(2000) + U64(8) + "DATA.DBF" + data);
  std::string restore = PlainDisk("restore");
  const std::string old = Pattern(5000, 7);
  std::string kept = dir_.Put("restore\\data.dbf", old);
  RunResult r = Detached({"-r", letter_, restore}, "\n");
  EXPECT_EQ(r.exit_code, 2u) << r.out;
  EXPECT_TRUE(ReadOrMissing(kept) == old) << ReadOrMissing(kept).size() << " bytes";
  EXPECT_EQ(rawcopy_test::ListFiles(restore), std::vector<std::string>{"DATA.DBF"});

  DeleteFileA(kept.c_str());
  r = Detached({"-r", letter_, restore}, "\n");
  EXPECT_EQ(r.exit_code, 2u) << r.out;
  EXPECT_TRUE(ReadOrMissing(restore + "\\DATA.DBF") == data);
  EXPECT_EQ(rawcopy_test::ListFiles(restore), std::vector<std::string>{"DATA.DBF"});

  // A complete restore replaces it.
  drxtest::WriteFile(disk + "\\DATA.000", U64(1000) + U64(8) + "DATA.DBF" + data);
  ASSERT_TRUE(drxtest::WriteFile(kept, old));
  r = Detached({"-r", letter_, restore}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(kept) == data);
  EXPECT_EQ(rawcopy_test::ListFiles(restore), std::vector<std::string>{"DATA.DBF"});
}

// A backup onto the drive that holds the source, where a piece would take
// the source's own name: refused before the piece is opened, under every
// spelling of the source, and the source keeps its data. (Opened, the piece
// emptied the source and grew with every byte it read back.)
// Small disks, so that a regression fills them and not the host's disk.
TEST_F(RawcopyBackup, APieceThatWouldBeTheSourceIsRefused) {
  std::string disk = SmallDiskDir(200);
  if (disk.empty()) GTEST_SKIP() << "no tmpfs can be mounted here";
  Insert(disk);
  const std::string data = Pattern(5000, 2);
  std::string src = disk + "\\data.000";
  ASSERT_TRUE(drxtest::WriteFile(src, data));
  for (const std::string& from : {std::string(letter_ + "\\data.000"), std::string(letter_ + "DATA.000"), src}) {
    RunResult r = Detached({"-b", from, letter_}, "\n");
    EXPECT_EQ(r.exit_code, 1u) << from << ": " << r.out;
    EXPECT_EQ(Lf(r.out), "\nBacking up file " + Upper(from) + "\n" + kFirstBackupDisk +
                             "\nRAWCOPY - Cannot copy file to itself\n")
        << from;
    EXPECT_TRUE(ReadOrMissing(src) == data) << from << ": " << ReadOrMissing(src).size() << " bytes";
    EXPECT_EQ(rawcopy_test::ListFiles(disk), std::vector<std::string>{"DATA.000"}) << from;
  }

  // A later piece: the first fills the disk, the second would be the source.
  std::string small = SmallDiskDir(200);
  ASSERT_FALSE(small.empty());
  Insert(small);
  const std::string big = Pattern(150 * 1000, 5);
  std::string second = small + "\\data.001";
  ASSERT_TRUE(drxtest::WriteFile(second, big));
  RunResult r = Detached({"-b", letter_ + "\\data.001", letter_}, "\n\n");
  EXPECT_EQ(r.exit_code, 1u) << r.out;
  EXPECT_EQ(Lf(r.out), "\nBacking up file " + letter_ + "\\DATA.001\n" + std::string(kFirstBackupDisk) +
                           "\nInsert next backup disk (#2) and press enter...\nRAWCOPY - Cannot copy file to itself\n");
  EXPECT_TRUE(ReadOrMissing(second) == big) << ReadOrMissing(second).size() << " bytes";
}

// A piece, or a restore's output, named in the device namespace
// ("\\.\S:\DATA.000") is opened as a device but is still that file: a
// backup whose piece would be its source, and a restore whose output would
// be one of its pieces, on this disk or a later one, are refused; the
// pieces on the disk in the drive keep their data. Another file so named
// is written in place.
TEST_F(RawcopyBackup, APieceOrAnOutputNamedAsADeviceIsStillThatFile) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  const std::string device = "\\\\.\\";
  // Whole sectors: a file written as a device is written sector by sector.
  const std::string data = Pattern(5120, 2);
  std::string source = disk + "\\RAWFILE.000";
  for (const std::string& from : {device + letter_ + "\\RAWFILE.000", device + disk + "\\rawfile.000"}) {
    ASSERT_TRUE(drxtest::WriteFile(source, data));
    RunResult r = Detached({"-b", from, letter_}, "\n");
    EXPECT_EQ(r.exit_code, 1u) << from << ": " << r.out;
    EXPECT_EQ(Lf(r.out), "\nBacking up file " + Upper(from) + "\n" + kFirstBackupDisk +
                             "\nRAWCOPY - Cannot copy file to itself\n")
        << from;
    EXPECT_TRUE(ReadOrMissing(source) == data) << from << ": " << ReadOrMissing(source).size() << " bytes";
    EXPECT_EQ(rawcopy_test::ListFiles(disk), std::vector<std::string>{"RAWFILE.000"}) << from;
  }
  ASSERT_TRUE(DeleteFileA(source.c_str()));

  std::string first = U64(3 * data.size()) + U64(8) + "DATA.DBF" + data;
  for (const std::string& to :
       {device + letter_ + "\\DATA.000", device + letter_ + "\\data.001", device + disk + "\\DATA.002"}) {
    PutPiece(disk + "\\DATA.000", first);
    PutPiece(disk + "\\DATA.001", data);
    PutPiece(disk + "\\DATA.002", data);
    RunResult r = Detached({"-r", letter_, to}, "\n\n\n");
    EXPECT_EQ(r.exit_code, 1u) << to << ": " << r.out;
    EXPECT_EQ(Lf(r.out), std::string(kFirstRestoreDisk) + "\nRAWCOPY - Cannot copy file to itself\n") << to;
    EXPECT_TRUE(ReadOrMissing(disk + "\\DATA.000") == first) << to;
    EXPECT_TRUE(ReadOrMissing(disk + "\\DATA.001") == data) << to;
    EXPECT_TRUE(ReadOrMissing(disk + "\\DATA.002") == data) << to;
  }

  // The output is a piece that the second disk brings: a device is written
  // in place, so what the first disk held is in it by then, but the restore
  // stops there instead of reading back what it wrote.
  std::string one = PlainDisk("one"), two = PlainDisk("two");
  const std::string both = Pattern(2048, 8);
  PutPiece(one + "\\DATA.000", U64(2048) + U64(8) + "DATA.DBF" + both.substr(0, 1024));
  PutPiece(two + "\\DATA.001", both.substr(1024));
  std::string out;
  uint32_t code = AtConsole({"-r", letter_, device + two + "\\DATA.001"}, {one, two}, kFirstRestoreDisk,
                            "Insert next disk to restore ", &out);
  EXPECT_EQ(code, 1u) << out;
  EXPECT_NE(out.find("RAWCOPY - Cannot copy file to itself\n"), std::string::npos) << out;

  // Onto another file named as a device: written in place.
  std::string image = dir_.Put("image.bin", std::string(3 * data.size(), 'i'));
  PutPiece(disk + "\\DATA.000", first);
  Insert(disk);
  RunResult r = Detached({"-r", letter_, device + image}, "\n\n\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(image) == data + data + data);
}

// A piece name that is already a link on the disk (to a file off the
// disk, or to another file on it) is not written through: the backup would
// not be on the disk, and the file behind the link would be lost. A piece
// already there as a file is replaced, as before.
TEST_F(RawcopyBackup, APieceNameThatIsALinkIsNotWrittenThrough) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  std::string src = Source("data.dbf", 3000);
  const std::string kept = "kept as it was";
  std::string off_disk = dir_.Put("elsewhere\\victim.bin", kept);
  std::string on_disk = dir_.Put("disk\\notes.txt", kept);
  std::string link = disk + "\\DATA.000";
  std::string host_link = drxtest::ShellQuote(drxtest::HostPath(disk) + "/DATA.000");
  for (const std::string& target : {off_disk, on_disk}) {
    ASSERT_TRUE(drxtest::HostSymlink(target, link)) << target;
    RunResult r = Detached({"-b", src, letter_}, "\n");
    EXPECT_EQ(r.exit_code, 3u) << target << ": " << r.out;
    EXPECT_EQ(Lf(r.out), "\nBacking up file " + Upper(src) + "\n" + kFirstBackupDisk +
                             "\nRAWCOPY - Unable to open output file " + letter_ + "\\DATA.000.\n")
        << target;
    EXPECT_TRUE(ReadOrMissing(target) == kept) << target << ": " << ReadOrMissing(target).size() << " bytes";
    EXPECT_EQ(drxtest::HostShell("test -L " + host_link), 0) << target;
    ASSERT_EQ(drxtest::HostShell("rm -f " + host_link), 0);
  }

  ASSERT_TRUE(drxtest::WriteFile(disk + "\\data.000", "an old piece"));
  RunResult r = Detached({"-b", src, letter_}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(disk + "\\DATA.000") == U64(3000) + U64(8) + "DATA.DBF" + Pattern(3000, 3));
  EXPECT_TRUE(ReadOrMissing(on_disk) == kept);
}

// A restore into the drive whose disks it asks for: the output is written
// on the disk that was in the drive when it was opened, and is complete
// there after the disk has been changed.
TEST_F(RawcopyBackup, ARestoreOntoTheDisksOwnDriveEndsOnTheFirstDisk) {
  std::string one = PlainDisk("one"), two = PlainDisk("two");
  const std::string data = Pattern(2000, 6);
  PutPiece(one + "\\DATA.000", U64(2000) + U64(8) + "DATA.DBF" + data.substr(0, 1000));
  PutPiece(two + "\\DATA.001", data.substr(1000));
  std::string out;
  uint32_t code = AtConsole({"-r", letter_, letter_ + "\\"}, {one, two}, kFirstRestoreDisk, "Insert next disk to restore ", &out);
  EXPECT_EQ(code, 0u) << out;
  const std::string prompts = std::string(kFirstRestoreDisk) + "\nInsert next disk to restore (#2) and press enter...";
  EXPECT_EQ(out.substr(0, prompts.size()), prompts);
  EXPECT_TRUE(ReadOrMissing(one + "\\DATA.DBF") == data);
  EXPECT_EQ(rawcopy_test::ListFiles(one), (std::vector<std::string>{"DATA.000", "DATA.DBF"}));
  EXPECT_EQ(rawcopy_test::ListFiles(two), std::vector<std::string>{"DATA.001"});
}

// The output is a piece that only a later disk brings (DATA.001 restored
// into the folder of the second disk): refused when that piece is opened,
// and the piece keeps its data.
TEST_F(RawcopyBackup, AnOutputThatALaterDiskBringsAsAPieceIsRefused) {
  std::string one = PlainDisk("one"), two = PlainDisk("two");
  const std::string data = Pattern(2000, 8);
  PutPiece(one + "\\DATA.000", U64(2000) + U64(8) + "DATA.001" + data.substr(0, 1000));
  PutPiece(two + "\\DATA.001", data.substr(1000));
  std::string out;
  uint32_t code = AtConsole({"-r", letter_, two}, {one, two}, kFirstRestoreDisk, "Insert next disk to restore ", &out);
  EXPECT_EQ(code, 1u) << out;
  EXPECT_NE(out.find("RAWCOPY - Cannot copy file to itself\n"), std::string::npos) << out;
  EXPECT_TRUE(ReadOrMissing(two + "\\DATA.001") == data.substr(1000));
  EXPECT_EQ(rawcopy_test::ListFiles(two), std::vector<std::string>{"DATA.001"});
  EXPECT_EQ(rawcopy_test::ListFiles(one), std::vector<std::string>{"DATA.000"});
}

// Two backups of one file on two sets of disks used in turn: a later piece
// of the other set (its source time differs from piece 000's) is not the
// disk asked for. It is reported as not found and the disk is asked for
// again; with the right disk the restore is the first backup's whole.
TEST_F(RawcopyBackup, APieceOfAnotherBackupSetIsNotTheDiskAskedFor) {
  const uint64_t kToday = kSourceTime, kYesterday = kSourceTime - 864000000000ULL;
  const std::string today = Pattern(3000, 1), yesterday = Pattern(3000, 2);
  std::string s1 = PlainDisk("s1"), s2 = PlainDisk("s2"), s3 = PlainDisk("s3"), t2 = PlainDisk("t2");
  PutPiece(s1 + "\\DATA.000", U64(3000) + U64(8) + "DATA.DBF" + today.substr(0, 1000), kToday);
  PutPiece(s2 + "\\DATA.001", today.substr(1000, 1000), kToday);
  PutPiece(s3 + "\\DATA.002", today.substr(2000), kToday);
  PutPiece(t2 + "\\DATA.001", yesterday.substr(1000, 1000), kYesterday);

  std::string restore = PlainDisk("restore");
  drxtest::Console s;
  ASSERT_TRUE(s.Start(drxtest::Program("rawcopy"), {"-r", letter_, restore}));
  Insert(s1);
  ASSERT_TRUE(s.WaitForText(kFirstRestoreDisk)) << s.Output();
  s.PressEnter();
  const std::string second = "Insert next disk to restore (#2) and press enter...";
  const std::string third = "Insert next disk to restore (#3) and press enter...";
  ASSERT_TRUE(s.WaitForText(second)) << s.Output();
  Insert(t2);
  s.PressEnter();
  ASSERT_TRUE(s.WaitForText(second, 2)) << s.Output();
  Insert(s2);
  s.PressEnter();
  ASSERT_TRUE(s.WaitForText(third)) << s.Output();
  Insert(s3);
  s.PressEnter();
  ASSERT_TRUE(s.Finish());
  EXPECT_EQ(s.exit_code(), 0u) << s.Output();
  EXPECT_EQ(s.Output(), std::string(kFirstRestoreDisk) + "\n" + second + "\nFile " + letter_ + "\\DATA.001 not found.\n" + second +
                            "\n" + third + "\n");
  EXPECT_TRUE(ReadOrMissing(restore + "\\DATA.DBF") == today);
  EXPECT_EQ(WriteTime(restore + "\\DATA.DBF"), kToday);

  // Only disks of the other set: four tries, then the restore ends with
  // exit 2, and the file it would have made holds no mixed data.
  std::string again = PlainDisk("again");
  drxtest::Console t;
  ASSERT_TRUE(t.Start(drxtest::Program("rawcopy"), {"-r", letter_, again}));
  Insert(s1);
  ASSERT_TRUE(t.WaitForText(kFirstRestoreDisk)) << t.Output();
  t.PressEnter();
  ASSERT_TRUE(t.WaitForText(second)) << t.Output();
  Insert(t2);
  for (int i = 1; i <= 4; ++i) {
    ASSERT_TRUE(t.WaitForText(second, i)) << t.Output();
    t.PressEnter();
  }
  ASSERT_TRUE(t.Finish());
  EXPECT_EQ(t.exit_code(), 2u) << t.Output();
  EXPECT_EQ(Count(t.Output(), "File " + letter_ + "\\DATA.001 not found.\n"), 3) << t.Output();
  EXPECT_EQ(ReadOrMissing(again + "\\DATA.DBF").find(yesterday.substr(1000, 1000)), std::string::npos);
}

// The disks of one set need not share a file system: a FAT disk keeps a
// file's time to 2 seconds, an exFAT one to 10 ms, NTFS exactly. A piece
// whose time is its source's time as such a disk keeps it belongs to the
// backup; another backup's piece still does not (see above).
TEST_F(RawcopyBackup, ASetOnDisksOfDifferentFileSystemsIsRestored) {
  const uint64_t kFat = kSourceTime + 19999999 - (kSourceTime + 19999999) % 20000000;  // up to 2 s
  const uint64_t kExFat = kSourceTime - kSourceTime % 100000;                          // down to 10 ms
  ASSERT_NE(kFat, kSourceTime);
  ASSERT_NE(kExFat, kSourceTime);
  const std::string data = Pattern(3000, 1);
  std::string d1 = PlainDisk("fat"), d2 = PlainDisk("ntfs"), d3 = PlainDisk("exfat");
  PutPiece(d1 + "\\DATA.000", U64(3000) + U64(8) + "DATA.DBF" + data.substr(0, 1000), kFat);
  PutPiece(d2 + "\\DATA.001", data.substr(1000, 1000), kSourceTime);
  PutPiece(d3 + "\\DATA.002", data.substr(2000), kExFat);

  std::string restore = PlainDisk("restore");
  std::string out;
  uint32_t code = AtConsole({"-r", letter_, restore}, {d1, d2, d3}, kFirstRestoreDisk, "Insert next disk to restore ", &out);
  EXPECT_EQ(code, 0u) << out;
  EXPECT_EQ(out, std::string(kFirstRestoreDisk) + "\nInsert next disk to restore (#2) and press enter...\n" +
                     "Insert next disk to restore (#3) and press enter...\n");
  EXPECT_TRUE(ReadOrMissing(restore + "\\DATA.DBF") == data) << "restored data differ";
}

// A piece whose name the ANSI code page cannot hold (a backup made where
// another code page is in use) comes back from the search with '?' in its
// name: it is reported and passed over, never opened by that name, and
// the search goes on to the next piece 000 of the disk.
TEST_F(RawcopyBackup, AFirstPieceWhoseNameTheCodePageCannotHoldIsPassedOver) {
  using rawcopy_test::Ansi;
  using rawcopy_test::Wide;
  std::string disk = PlainDisk("disk");
  Insert(disk);
  const std::wstring japanese = Wide(disk) + L"\\\x65E5\x672C.000";
  {
    drxtest::Handle h(CreateFileW(japanese.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(h.valid());
    std::string piece = U64(5) + U64(6) + "JP.DBF" + "nihon";
    DWORD wrote = 0;
    ASSERT_TRUE(::WriteFile(h.get(), piece.data(), static_cast<DWORD>(piece.size()), &wrote, nullptr));
  }
  const std::string ignoring = "RAWCOPY - Ignoring " + letter_ + "\\" + Ansi(L"\x65E5\x672C.000") + "\n";
  NoFirstPieceUntilOneIsAdded(disk, ignoring);
}

// The search for "*.000" also matches names whose short form ends so
// ("NOTES.0001" is "NOTES~1.000"), and folders: they are no pieces, and
// the disk is searched on as if they were not there.
TEST_F(RawcopyBackup, ANameThatMatchesOnlyByItsShortFormOrAFolderIsNoFirstPiece) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  ASSERT_TRUE(drxtest::WriteFile(disk + "\\notes.0001", "not a piece"));
  drxtest::MakeDirs(disk + "\\OLD.000");
  NoFirstPieceUntilOneIsAdded(disk, "");
}

// Enter at the full-disk prompt with the full disk still in the drive: the
// piece that took nothing is removed and the same disk number is asked for
// again, so that the disks, restored in the order they were filled, give
// the source back.
TEST_F(RawcopyBackup, EnterWithTheFullDiskStillInAsksForTheSameDiskAgain) {
  std::string src = Source("data.dbf", 300000);
  std::string one = SmallDiskDir(200), two = SmallDiskDir(200);
  if (one.empty() || two.empty()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string second = "Insert next backup disk (#2) and press enter...";
  drxtest::Console s;
  ASSERT_TRUE(s.Start(drxtest::Program("rawcopy"), {"-b", src, letter_}));
  Insert(one);
  ASSERT_TRUE(s.WaitForText(kFirstBackupDisk)) << s.Output();
  s.PressEnter();
  ASSERT_TRUE(s.WaitForText(second)) << s.Output();
  s.PressEnter();  // the disk is not changed
  ASSERT_TRUE(s.WaitForText(second, 2)) << s.Output();
  s.PressEnter();  // nor now
  ASSERT_TRUE(s.WaitForText(second, 3)) << s.Output();
  Insert(two);
  s.PressEnter();
  ASSERT_TRUE(s.Finish());
  EXPECT_EQ(s.exit_code(), 0u) << s.Output();
  EXPECT_EQ(s.Output(), "\nBacking up file " + Upper(src) + "\n" + kFirstBackupDisk + "\n" + second + "\n" + second +
                            "\n" + second + "\n");
  EXPECT_EQ(rawcopy_test::ListFiles(one), std::vector<std::string>{"DATA.000"});
  EXPECT_EQ(rawcopy_test::ListFiles(two), std::vector<std::string>{"DATA.001"});

  std::string restore = PlainDisk("restore");
  std::string out;
  uint32_t code = AtConsole({"-r", letter_, restore}, {one, two}, kFirstRestoreDisk, "Insert next disk to restore ", &out);
  EXPECT_EQ(code, 0u) << out;
  EXPECT_TRUE(ReadOrMissing(restore + "\\DATA.DBF") == Pattern(300000, 3)) << "restored data differ";
}

// A restore over a file on a disk with room for the restored file but not
// for it beside the old one: the file is restored in place.
TEST_F(RawcopyBackup, ARestoreOnANearlyFullDiskReplacesTheFileInPlace) {
  std::string disk = PlainDisk("disk");
  Insert(disk);
  const std::string data = Pattern(100 * 1000, 5);
  PutPiece(disk + "\\DATA.000", U64(data.size()) + U64(8) + "DATA.DBF" + data);
  std::string restore = SmallDiskDir(200);
  if (restore.empty()) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::string old = restore + "\\DATA.DBF";
  ASSERT_TRUE(drxtest::WriteFile(old, Pattern(120 * 1000, 6)));
  RunResult r = Detached({"-r", letter_, restore}, "\n");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(Lf(r.out), std::string(kFirstRestoreDisk) + "\n");
  EXPECT_TRUE(ReadOrMissing(old) == data) << ReadOrMissing(old).size() << " bytes";
  EXPECT_EQ(WriteTime(old), kSourceTime);
  EXPECT_EQ(rawcopy_test::ListFiles(restore), std::vector<std::string>{"DATA.DBF"});
}

}  // namespace
