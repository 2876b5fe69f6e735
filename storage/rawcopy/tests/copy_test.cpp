// rawcopy's copy command, run as a user would: usage, split copies,
// append, wildcards into one file or a directory, and its refusals.
#include <gtest/gtest.h>

#include "drxtest.h"
#include "rawcopy_harness.h"

using drxtest::Lf;
using drxtest::RunResult;
using drxtest::ScratchDir;
using rawcopy_test::Pattern;
using rawcopy_test::Rawcopy;
using rawcopy_test::ReadOrMissing;
using rawcopy_test::Upper;
using rawcopy_test::WriteTime;

namespace {

const char kUsage[] =
    "RAWCOPY v2.0\n"
    "Usage:\n"
    "    rawcopy from_file [to_file [a | size_1 [size_n]]]\n"
    "    rawcopy -b from_file to_drive\n"
    "    rawcopy -r from_drive to_dir\n";

TEST(RawcopyUsage, EveryMalformedCommandLineGetsTheUsageText) {
  ScratchDir dir("rcusage");
  std::string in = dir.Put("in.bin", "x");
  std::string out = dir / "out.bin";
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-s"},
      {"/S"},
      {in, out, "1", "2", "3"},
      {"-s", in, out, "1", "2", "3"},
      {"-b"},
      {"/b", in, "A:", "extra"},
      {"-r"},
      {"-R", "A:", dir.path(), "extra"},
      {in, out, "0"},
      {in, out, "1", "0"},
      {in, out, "-5"},
      {in, out, "12abc"},
      {in, out, "1", "x"},
      {in, out, ""},
      {in, out, "99999999999999999999"},
      {in, out, "18014398509481984"},  // 2^54 KB: its byte count overflows
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    RunResult r = Rawcopy(args);
    EXPECT_EQ(r.exit_code, 1u) << shown;
    EXPECT_EQ(Lf(r.out), kUsage) << shown;
  }
  EXPECT_FALSE(drxtest::FileExists(out));
}

TEST(RawcopyUsage, ValidationMessages) {
  ScratchDir dir("rcval");
  std::string in = dir.Put("data.dbf", "x");
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  const std::vector<Case> cases = {
      {{"-b", dir.path() + "\\", "A:"}, "RAWCOPY - Source must be a filename in backup mode\n"},
      {{"-r", "C:\\x", dir.path()}, "RAWCOPY - Source must be a drive in restore mode\n"},
      {{"-b", in}, "RAWCOPY - Must specify a destination\n"},
      {{"-r", "A:"}, "RAWCOPY - Must specify a destination\n"},
      {{"-b", in, "C:\\x"}, "RAWCOPY - Destination must be a drive in backup mode\n"},
      {{"-r", "A:", "restore"}, "RAWCOPY - Destination must be of the form drive:path in restore mode\n"},
      {{"-r", "A:", dir / "out.d"}, "RAWCOPY - Destination must be of the form drive:path in restore mode\n"},
      {{"-r", "A:", dir / "missing"}, "RAWCOPY - Destination must be a drive/path in restore mode\n"},
  };
  for (const auto& c : cases) {
    RunResult r = Rawcopy(c.args);
    EXPECT_EQ(r.exit_code, 1u) << c.message;
    EXPECT_EQ(Lf(r.out), c.message);
  }
}

class RawcopyCopy : public ::testing::Test {
 protected:
  ScratchDir dir_{"rccopy"};
  // Upper-case path as rawcopy prints it.
  std::string Shown(const std::string& rel) { return Upper(dir_ / rel); }
};

TEST_F(RawcopyCopy, SplitsIntoPiecesWithAnEmptyLastPieceAndTheSourceTime) {
  const size_t kb = 1024;
  std::string data = Pattern(3000 * kb);
  std::string in = dir_.Put("in.bin", data);
  const uint64_t kTime = 0x01D0000012345670ULL;
  ASSERT_TRUE(rawcopy_test::SetWriteTime(in, kTime));

  RunResult r = Rawcopy({in, dir_ / "out.dat", "1000"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(Lf(r.out), Shown("out.dat") + "\n");
  const char* names[] = {"OUT.DAT", "OUT.DA2", "OUT.DA3"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ReadOrMissing(dir_ / names[i]), data.substr(i * 1000 * kb, 1000 * kb)) << names[i];
    EXPECT_EQ(WriteTime(dir_ / names[i]), kTime) << names[i];
  }
  EXPECT_EQ(ReadOrMissing(dir_ / "OUT.DA4"), "");
  EXPECT_EQ(WriteTime(dir_ / "OUT.DA4"), kTime);
  EXPECT_FALSE(drxtest::FileExists(dir_ / "OUT.DA5"));

  // -s: the same copy without the destination's name; size_n differs.
  ScratchDir quiet("rcquiet");
  r = Rawcopy({"-s", in, quiet / "part.bin", "2000", "500"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadOrMissing(quiet / "PART.BIN"), data.substr(0, 2000 * kb));
  EXPECT_EQ(ReadOrMissing(quiet / "PART.BI2"), data.substr(2000 * kb, 500 * kb));
  EXPECT_EQ(ReadOrMissing(quiet / "PART.BI3"), data.substr(2500 * kb));
  EXPECT_EQ(ReadOrMissing(quiet / "PART.BI4"), "");
}

TEST_F(RawcopyCopy, AFileOfExactlySize1LeavesAnEmptySecondPiece) {
  std::string data = Pattern(64 * 1024, 7);
  std::string in = dir_.Put("x.bin", data);
  RunResult r = Rawcopy({in, dir_ / "y.bin", "64"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(ReadOrMissing(dir_ / "Y.BIN"), data);
  EXPECT_EQ(ReadOrMissing(dir_ / "Y.BI2"), "");
  EXPECT_EQ(rawcopy_test::ListFiles(dir_.path()), (std::vector<std::string>{"X.BIN", "Y.BI2", "Y.BIN"}));
}

TEST_F(RawcopyCopy, NinePiecesAtMost) {
  std::string data = Pattern(9 * 100 * 1024 + 1);
  std::string in = dir_.Put("big.bin", data);
  RunResult r = Rawcopy({in, dir_ / "out.dat", "100"});
  EXPECT_EQ(r.exit_code, 3u);
  EXPECT_EQ(Lf(r.out), Shown("out.dat") + "\nRAWCOPY - Write error.\n");
  std::vector<std::string> files = rawcopy_test::ListFiles(dir_.path());
  EXPECT_EQ(files.size(), 10u);  // big.bin and nine pieces
  EXPECT_EQ(ReadOrMissing(dir_ / "OUT.DA9"), data.substr(8 * 100 * 1024, 100 * 1024));

  // Exactly nine full pieces still need an empty tenth: refused as well.
  ScratchDir exact("rcnine");
  std::string in9 = exact.Put("nine.bin", data.substr(0, 9 * 100 * 1024));
  r = Rawcopy({"-s", in9, exact / "n.dat", "100"});
  EXPECT_EQ(r.exit_code, 3u);
  EXPECT_EQ(Lf(r.out), "RAWCOPY - Write error.\n");

  // One byte less fits in nine pieces.
  ScratchDir fits("rcfits");
  std::string in8 = fits.Put("eight.bin", data.substr(0, 9 * 100 * 1024 - 1));
  r = Rawcopy({"-s", in8, fits / "n.dat", "100"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(ReadOrMissing(fits / "N.DA9").size(), 100u * 1024 - 1);
}

TEST_F(RawcopyCopy, ConcatenatedSourcesContinueThePieces) {
  std::string a = Pattern(150 * 1024, 1), b = Pattern(150 * 1024, 2);
  dir_.Put("src\\a.bin", a);
  dir_.Put("src\\b.bin", b);
  RunResult r = Rawcopy({"-s", dir_ / "src\\*.bin", dir_ / "joined", "100"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  // Without an extension the pieces are JOINED, JOINED.2 ...; the third
  // piece ends at its limit, so an empty fourth follows.
  EXPECT_EQ(ReadOrMissing(dir_ / "JOINED").size(), 100u * 1024);
  EXPECT_EQ(ReadOrMissing(dir_ / "JOINED.2").size(), 100u * 1024);
  EXPECT_EQ(ReadOrMissing(dir_ / "JOINED.3").size(), 100u * 1024);
  EXPECT_EQ(ReadOrMissing(dir_ / "JOINED.4"), "");
  std::string all = ReadOrMissing(dir_ / "JOINED") + ReadOrMissing(dir_ / "JOINED.2") + ReadOrMissing(dir_ / "JOINED.3");
  EXPECT_TRUE(all == a + b || all == b + a);
}

TEST_F(RawcopyCopy, ASourceThatCannotBeOpenedIsReported) {
  std::string in = dir_.Put("locked.bin", "data");
  drxtest::Handle lock(CreateFileA(in.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock.valid());
  RunResult r = Rawcopy({"-s", in, dir_ / "copy.bin"});
  EXPECT_EQ(r.exit_code, 2u);
  EXPECT_EQ(Lf(r.out), "RAWCOPY - Unable to open input file " + Upper(dir_.path()) + "\\locked.bin.\n");
  EXPECT_FALSE(drxtest::FileExists(dir_ / "copy.bin"));
}

TEST_F(RawcopyCopy, AppendAddsToTheDestination) {
  std::string in = dir_.Put("tail.txt", "world\n");
  std::string out = dir_.Put("log.txt", "hello\n");
  RunResult r = Rawcopy({in, out, "append"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(ReadOrMissing(out), "hello\nworld\n");
  r = Rawcopy({"-s", in, out, "A", "ignored"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(ReadOrMissing(out), "hello\nworld\nworld\n");
  // Without a, the destination is replaced.
  r = Rawcopy({"-s", in, out});
  EXPECT_EQ(ReadOrMissing(out), "world\n");
}

TEST_F(RawcopyCopy, WildcardsConcatenateIntoAFileAndCopyIntoADirectory) {
  dir_.Put("logs\\a.log", "alpha\n");
  dir_.Put("logs\\b.log", "beta\n");
  dir_.Put("logs\\empty.log", "");
  drxtest::MakeDirs(dir_ / "logs\\dir.log");
  std::string ignoring = "RAWCOPY - Ignoring " + Shown("logs") + "\\empty.log\n";
  std::string ignoring_dir = "RAWCOPY - Ignoring " + Shown("logs") + "\\dir.log\n";

  RunResult r = Rawcopy({dir_ / "logs\\*.log", dir_ / "all.txt"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  std::string out = Lf(r.out);
  EXPECT_NE(out.find(ignoring), std::string::npos) << out;
  EXPECT_NE(out.find(Shown("all.txt") + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find(ignoring_dir), std::string::npos) << out;
  EXPECT_EQ(out.size(), ignoring.size() + ignoring_dir.size() + Shown("all.txt").size() + 1) << out;
  std::string all = ReadOrMissing(dir_ / "ALL.TXT");
  EXPECT_TRUE(all == "alpha\nbeta\n" || all == "beta\nalpha\n") << all;

  drxtest::MakeDirs(dir_ / "out");
  r = Rawcopy({dir_ / "logs\\*.log", dir_ / "out"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  out = Lf(r.out);
  EXPECT_NE(out.find(Shown("out") + "\\a.log\n"), std::string::npos) << out;
  EXPECT_NE(out.find(Shown("out") + "\\b.log\n"), std::string::npos) << out;
  EXPECT_NE(out.find(ignoring), std::string::npos) << out;
  EXPECT_EQ(rawcopy_test::ListFiles(dir_ / "out"), (std::vector<std::string>{"A.LOG", "B.LOG"}));
  EXPECT_EQ(ReadOrMissing(dir_ / "out\\A.LOG"), "alpha\n");
  EXPECT_EQ(ReadOrMissing(dir_ / "out\\B.LOG"), "beta\n");

  // A destination ending in a backslash, or *.*, is a directory too.
  drxtest::MakeDirs(dir_ / "out2");
  r = Rawcopy({"-s", dir_ / "logs\\a.log", dir_ / "out2\\"});
  EXPECT_EQ(r.exit_code, 0u);
  r = Rawcopy({"-s", dir_ / "logs\\b.log", dir_ / "out2\\*.*"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(rawcopy_test::ListFiles(dir_ / "out2"), (std::vector<std::string>{"A.LOG", "B.LOG"}));

  // No destination: the current directory.
  drxtest::MakeDirs(dir_ / "here");
  r = Rawcopy({"-s", dir_ / "logs\\a.log"}, dir_ / "here");
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(ReadOrMissing(dir_ / "here\\A.LOG"), "alpha\n");
}

TEST_F(RawcopyCopy, RefusesACopyOntoItselfAndReportsMissingSources) {
  std::string a = dir_.Put("logs\\a.log", "alpha\n");
  RunResult r = Rawcopy({a, Shown("logs\\a.log")});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(Lf(r.out), "RAWCOPY - Cannot copy file to itself\n");
  EXPECT_EQ(ReadOrMissing(a), "alpha\n");

  r = Rawcopy({dir_ / "none*.x", dir_ / "o"});
  EXPECT_EQ(r.exit_code, 2u);
  EXPECT_EQ(Lf(r.out), "RAWCOPY - File(s) not found.\n");
  EXPECT_FALSE(drxtest::FileExists(dir_ / "o"));

  // An output that cannot be opened (a directory in its place).
  drxtest::MakeDirs(dir_ / "blocked\\a.log");
  r = Rawcopy({"-s", a, dir_ / "blocked"});
  EXPECT_EQ(r.exit_code, 3u) << r.out;
  EXPECT_EQ(Lf(r.out), "RAWCOPY - Unable to open output file " + Shown("blocked") + "\\a.log.\n");
  EXPECT_TRUE(drxtest::DirExists(dir_ / "blocked\\a.log"));
}

// Every way of writing the destination that leads back to a source, the
// file itself or a link to it: refused before anything is opened for
// writing, and every source keeps its data.
TEST_F(RawcopyCopy, EverySpellingOfACopyOntoItselfIsRefused) {
  const std::string data = Pattern(70 * 1024, 3);
  std::string self = dir_.Put("self.bin", data);
  std::string a = dir_.Put("logs\\a.log", "alpha\n");
  std::string b = dir_.Put("logs\\b.log", "beta\n");
  ASSERT_EQ(drxtest::HostShell("cd " + drxtest::HostPath(dir_.path()) +
                                    " && ln self.bin hard.bin && ln -s self.bin soft.bin"),
            0);
  const std::string drive = dir_.path().substr(0, 2);
  struct Case {
    std::vector<std::string> args;
    std::string cwd;
  };
  const std::vector<Case> cases = {
      {{"self.bin"}, dir_.path()},  // the default destination: the current directory
      {{"self.bin", "."}, dir_.path()},
      {{"self.bin", ".\\self.bin"}, dir_.path()},
      {{"self.bin", drive + "self.bin"}, dir_.path()},  // drive-relative
      {{"self.bin", ".\\SELF.BIN", "a"}, dir_.path()},  // appended to itself
      {{self, dir_.path()}, ""},
      {{self, dir_.path() + "\\"}, ""},
      {{self, dir_ / "logs\\..\\self.bin"}, ""},
      {{self, dir_ / "hard.bin"}, ""},  // another name of the same file
      {{self, dir_ / "soft.bin"}, ""},  // a Unix link to it
      {{dir_ / "soft.bin", self, "10"}, ""},
      {{dir_ / "logs\\*.log", dir_ / "logs\\b.log"}, ""},  // concatenated into a source
      {{dir_ / "logs\\*.log", dir_ / "logs\\a.log"}, ""},
      {{dir_ / "logs\\*.log", dir_ / "logs"}, ""},  // each into itself
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& arg : c.args) shown += "[" + arg + "]";
    // Each case starts from the original data (the links keep the file).
    ASSERT_TRUE(drxtest::WriteFile(self, data));
    ASSERT_TRUE(drxtest::WriteFile(a, "alpha\n"));
    ASSERT_TRUE(drxtest::WriteFile(b, "beta\n"));
    RunResult r = Rawcopy(c.args, c.cwd);
    EXPECT_EQ(r.exit_code, 1u) << shown;
    EXPECT_EQ(Lf(r.out), "RAWCOPY - Cannot copy file to itself\n") << shown;
    EXPECT_TRUE(ReadOrMissing(self) == data) << shown;
    EXPECT_EQ(ReadOrMissing(a), "alpha\n") << shown;
    EXPECT_EQ(ReadOrMissing(b), "beta\n") << shown;
  }
  // A different file in the same folder is copied.
  RunResult r = Rawcopy({"-s", "self.bin", "other.bin"}, dir_.path());
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(dir_ / "OTHER.BIN") == data);
}

// A file named in the device namespace ("\\.\C:\...") is opened as a
// device, but it is still that file: a copy that writes it while reading
// it is refused like any other spelling, whichever side names it so, and
// every source keeps its data. (Written as a device, a concatenation into
// one of its sources overwrote that source before reading it.)
TEST_F(RawcopyCopy, AFileNamedAsADeviceIsStillTheFileItself) {
  const std::string data = Pattern(70 * 1024, 6);
  std::string self = dir_.Put("self.bin", data);
  const std::string a_data = std::string(1000, 'A') + "\n";
  const std::string b_data = std::string(3000, 'B') + "\n";
  std::string a = dir_.Put("logs\\a.log", a_data);
  std::string b = dir_.Put("logs\\b.log", b_data);
  const std::string device = "\\\\.\\";
  const std::vector<std::vector<std::string>> cases = {
      {self, device + self},
      {device + self, self, "a"},  // appended to itself
      {device + self, device + self},
      {dir_ / "logs\\*.log", device + a},
      {dir_ / "logs\\*.log", device + b},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& arg : args) shown += "[" + arg + "]";
    ASSERT_TRUE(drxtest::WriteFile(self, data));
    ASSERT_TRUE(drxtest::WriteFile(a, a_data));
    ASSERT_TRUE(drxtest::WriteFile(b, b_data));
    RunResult r = Rawcopy(args);
    EXPECT_EQ(r.exit_code, 1u) << shown << ": " << r.out;
    EXPECT_EQ(Lf(r.out), "RAWCOPY - Cannot copy file to itself\n") << shown;
    EXPECT_TRUE(ReadOrMissing(self) == data) << shown << ": " << ReadOrMissing(self).size() << " bytes";
    EXPECT_EQ(ReadOrMissing(a), a_data) << shown;
    EXPECT_EQ(ReadOrMissing(b), b_data) << shown;
  }
  // Another file so named is written in place, as a device is.
  std::string other = dir_.Put("other.bin", std::string(data.size(), 'o'));
  RunResult r = Rawcopy({"-s", self, device + other});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(other) == data);
  r = Rawcopy({"-s", device + self, dir_ / "copy.bin"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(dir_ / "COPY.BIN") == data);
}

// Piece names replace the extension's last character by the piece number,
// so a name ending in a digit comes round to the first piece's name: the
// copy stops there instead of overwriting it.
TEST_F(RawcopyCopy, APieceNeverTakesTheNameOfAnEarlierPieceOrOfTheSource) {
  const size_t kb = 1024;
  const std::string data = Pattern(450 * kb, 5);
  std::string in = dir_.Put("in.bin", data);
  RunResult r = Rawcopy({in, dir_ / "clip.mp4", "100"});
  EXPECT_EQ(r.exit_code, 3u) << r.out;
  EXPECT_EQ(Lf(r.out), Shown("clip.mp4") + "\nRAWCOPY - " + Shown("clip.mp4") +
                           " would overwrite an earlier piece.\n");
  EXPECT_TRUE(ReadOrMissing(dir_ / "CLIP.MP4") == data.substr(0, 100 * kb));
  EXPECT_TRUE(ReadOrMissing(dir_ / "CLIP.MP2") == data.substr(100 * kb, 100 * kb));
  EXPECT_TRUE(ReadOrMissing(dir_ / "CLIP.MP3") == data.substr(200 * kb, 100 * kb));
  EXPECT_EQ(rawcopy_test::ListFiles(dir_.path()), (std::vector<std::string>{"CLIP.MP2", "CLIP.MP3", "CLIP.MP4", "IN.BIN"}));

  // Fewer pieces than the digit: nothing collides.
  ScratchDir two("rcpiece2");
  r = Rawcopy({"-s", in, two / "clip.mp4", "300"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(two / "CLIP.MP4") + ReadOrMissing(two / "CLIP.MP2") == data);

  // The second piece's name is the source's.
  ScratchDir own("rcpiece3");
  std::string src = own.Put("data.da2", data);
  r = Rawcopy({"-s", src, own / "data.dat", "100"});
  EXPECT_EQ(r.exit_code, 1u) << r.out;
  EXPECT_EQ(Lf(r.out), "RAWCOPY - Cannot copy file to itself\n");
  EXPECT_TRUE(ReadOrMissing(src) == data);
}

// A copy that replaces a file is written beside it first: once it has
// ended, the file holds the new data and nothing else is left in the folder.
// A destination that is a link updates the file behind it, as a write in
// place would, and stays a link; so does a piece name that is a link.
// What is no file on a disk (NUL) is written directly.
TEST_F(RawcopyCopy, AReplacedFileTakesTheNewDataAndALinkStaysALink) {
  const std::string data = Pattern(200 * 1024, 8);
  std::string in = dir_.Put("src\\in.bin", data);
  std::string real = dir_.Put("real\\real.bin", "old");
  std::string piece = dir_.Put("real\\piece.bi2", "old piece");
  drxtest::MakeDirs(dir_ / "out");
  ASSERT_TRUE(drxtest::HostSymlink(real, dir_ / "out\\link.bin"));
  ASSERT_TRUE(drxtest::HostSymlink(piece, dir_ / "out\\split.bi2"));
  std::string old = dir_.Put("out\\plain.bin", Pattern(300 * 1024, 1));

  RunResult r = Rawcopy({"-s", in, dir_ / "out\\plain.bin"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(old) == data);
  r = Rawcopy({"-s", in, dir_ / "out\\link.bin"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(real) == data);
  r = Rawcopy({"-s", in, dir_ / "out\\split.bin", "150"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(dir_ / "out\\SPLIT.BIN") == data.substr(0, 150 * 1024));
  EXPECT_TRUE(ReadOrMissing(piece) == data.substr(150 * 1024));
  // Relative and drive-relative spellings, from another current folder.
  const std::string drive = dir_.path().substr(0, 2);
  r = Rawcopy({"-s", "..\\src\\in.bin", drive + "rel.bin"}, dir_ / "out");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(dir_ / "out\\REL.BIN") == data);

  // NUL is written as it is: a read of the whole source that keeps nothing.
  for (const char* nul : {"NUL", "nul"}) {
    r = Rawcopy({"-s", in, nul}, dir_ / "out");
    EXPECT_EQ(r.exit_code, 0u) << nul << ": " << r.out;
    EXPECT_EQ(r.out, "") << nul;
  }

  for (const char* link : {"link.bin", "split.bi2"}) {
    std::string host = drxtest::HostPath(dir_ / "out") + "/" + link;
    EXPECT_EQ(drxtest::HostShell("test -L " + drxtest::ShellQuote(host)), 0) << link;
  }
  EXPECT_EQ(rawcopy_test::ListFiles(dir_ / "out"),
            (std::vector<std::string>{"LINK.BIN", "PLAIN.BIN", "REL.BIN", "SPLIT.BI2", "SPLIT.BIN"}));
  EXPECT_EQ(rawcopy_test::ListFiles(dir_ / "real"), (std::vector<std::string>{"PIECE.BI2", "REAL.BIN"}));
}

// Two appends to one file at the same time keep both runs' data. The
// first run reads a pipe that this test feeds only after the second run
// has appended and ended: the first one has its output open all along, and
// its data must land after the second run's, not over it.
TEST_F(RawcopyCopy, TwoAppendsAtOnceKeepTheDataOfBoth) {
  const std::string first = Pattern(3000, 4), second = Pattern(100 * 1024, 5);
  std::string out = dir_.Put("log.bin", "start\n");
  std::string second_source = dir_.Put("second.bin", second);
  const std::string pipe_name = "\\\\.\\pipe\\rawcopy-append-" + std::to_string(GetCurrentProcessId());
  // The run opens the pipe more than once (its identity, then its data):
  // every open finds an instance waiting.
  struct Instance {
    drxtest::Handle pipe, event;
    OVERLAPPED connect{};
  };
  std::vector<Instance> instances(4);
  for (Instance& i : instances) {
    i.pipe.reset(CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                  PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr));
    ASSERT_TRUE(i.pipe.valid()) << GetLastError();
    i.event.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    i.connect.hEvent = i.event.get();
    ConnectNamedPipe(i.pipe.get(), &i.connect);
  }
  drxtest::RunSpec a;
  a.program = drxtest::Program("rawcopy");
  a.args = {"-s", pipe_name, out, "a"};
  drxtest::Process waiting = drxtest::Process::Start(a);
  ASSERT_TRUE(waiting.started()) << waiting.start_error();
  // Until the run has opened its output and waits for the pipe's data.
  Sleep(1500);
  ASSERT_FALSE(waiting.Wait(0)) << "the first run ended before its data came";

  RunResult r = Rawcopy({"-s", second_source, out, "a"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  for (Instance& i : instances) {
    DWORD wrote = 0;
    OVERLAPPED o{};
    drxtest::Handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    o.hEvent = done.get();
    if (WriteFile(i.pipe.get(), first.data(), static_cast<DWORD>(first.size()), &wrote, &o) ||
        GetLastError() == ERROR_IO_PENDING) {
      GetOverlappedResult(i.pipe.get(), &o, &wrote, TRUE);
    }
  }
  for (Instance& i : instances) i.pipe.reset();
  ASSERT_TRUE(waiting.Wait(20000));
  EXPECT_EQ(waiting.ExitCode(), 0u);
  std::string got = ReadOrMissing(out);
  EXPECT_EQ(got.size(), 6 + first.size() + second.size());
  EXPECT_TRUE(got == "start\n" + second + first) << got.size() << " bytes";
}

// A name outside the ANSI code page reaches the program with '?' (a
// wildcard) or a look-alike in its place: it would match or open another
// file of the folder. It is refused before any match, with the open
// failure, and nothing is written.
TEST_F(RawcopyCopy, ANameTheAnsiCodePageCannotHoldIsRefusedBeforeAnyMatch) {
  using rawcopy_test::Ansi;
  using rawcopy_test::Wide;
  const std::string other = "another file of the folder";
  std::string ab = dir_.Put("u\\ab.bin", other);
  const std::wstring folder = Wide(dir_ / "u") + L"\\";
  const std::string folder_ansi = dir_ / "u\\";
  const std::wstring japanese = L"\x65E5\x672C.bin";  // two characters no ANSI code page here has
  const std::wstring fullwidth = L"\xFF21\xFF22.bin";  // a look-alike of AB.bin
  {
    drxtest::Handle h(CreateFileW((folder + japanese).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(h.valid());
    DWORD wrote = 0;
    ASSERT_TRUE(::WriteFile(h.get(), "nihon", 5, &wrote, nullptr));
  }
  struct Case {
    std::vector<std::wstring> args;
    std::string message;
    uint32_t exit_code;
  };
  const std::vector<Case> cases = {
      {{folder + japanese, folder + L"out2.bin"}, "input file " + Ansi(folder + japanese), 2},
      {{folder + fullwidth, folder + L"out2.bin"}, "input file " + Ansi(folder + fullwidth), 2},
      {{L"-s", folder + L"*.bin", folder + japanese + L"x"}, "output file " + Ansi(folder + japanese + L"x"), 3},
      {{Wide(ab), folder + fullwidth}, "output file " + Ansi(folder + fullwidth), 3},
      {{L"-b", folder + japanese, L"S:"}, "input file " + Ansi(folder + japanese), 2},
  };
  for (const Case& c : cases) {
    RunResult r = rawcopy_test::RawcopyWide(c.args);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.message << ": " << r.out;
    EXPECT_EQ(Lf(r.out), "RAWCOPY - Unable to open " + c.message + ".\n");
    EXPECT_FALSE(drxtest::FileExists(dir_ / "u\\out2.bin")) << c.message;
    EXPECT_EQ(rawcopy_test::ListFiles(dir_ / "u").size(), 2u) << c.message;
    EXPECT_EQ(ReadOrMissing(ab), other) << c.message;
  }
  // A wildcard that matches such a name: the entry comes back with '?' in
  // it, and is reported and passed over; the others are copied.
  drxtest::MakeDirs(dir_ / "into");
  RunResult w = Rawcopy({folder_ansi + "*.bin", dir_ / "into"});
  EXPECT_EQ(w.exit_code, 0u) << w.out;
  const std::string ignoring = "RAWCOPY - Ignoring " + Upper(folder_ansi) + Ansi(japanese) + "\n";
  const std::string copied = Upper(dir_ / "into") + "\\ab.bin\n";
  EXPECT_NE(Lf(w.out).find(ignoring), std::string::npos) << w.out;
  EXPECT_NE(Lf(w.out).find(copied), std::string::npos) << w.out;
  EXPECT_EQ(Lf(w.out).size(), ignoring.size() + copied.size()) << w.out;
  EXPECT_EQ(rawcopy_test::ListFiles(dir_ / "into"), std::vector<std::string>{"AB.BIN"});

  // A name the code page holds is copied as before, from a wide command
  // line too.
  RunResult r = rawcopy_test::RawcopyWide({L"-s", Wide(ab), folder + L"out2.bin"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(ReadOrMissing(dir_ / "u\\out2.bin"), other);
}

// A copy killed while it writes leaves its file beside the destination,
// named after it and after this program; the next run that writes that
// destination removes it. The destination keeps its data until a run
// completes.
TEST_F(RawcopyCopy, AKilledCopyLeavesAFileNamedAfterItsDestinationThatTheNextRunRemoves) {
  const std::string old = Pattern(5000, 6), data = Pattern(7000, 7);
  std::string out = dir_.Put("out\\dest.bin", old);
  std::string in = dir_.Put("in.bin", data);
  const std::string pipe_name = "\\\\.\\pipe\\rawcopy-killed-" + std::to_string(GetCurrentProcessId());
  std::vector<drxtest::Handle> instances;
  for (int i = 0; i < 4; ++i) {
    instances.emplace_back(CreateNamedPipeA(pipe_name.c_str(), PIPE_ACCESS_OUTBOUND | FILE_FLAG_OVERLAPPED,
                                            PIPE_TYPE_BYTE | PIPE_WAIT, PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0,
                                            nullptr));
    ASSERT_TRUE(instances.back().valid()) << GetLastError();
  }
  drxtest::RunSpec run;
  run.program = drxtest::Program("rawcopy");
  run.args = {"-s", pipe_name, out};
  drxtest::Process waiting = drxtest::Process::Start(run);
  ASSERT_TRUE(waiting.started()) << waiting.start_error();
  // It has made its file and waits for the pipe's data.
  std::vector<std::string> seen;
  for (int i = 0; i < 100 && seen.size() < 2; ++i) {
    Sleep(100);
    seen = rawcopy_test::ListFiles(dir_ / "out");
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"DEST.BIN", "DEST.BIN.RAWCOPY.TMP"}));
  ASSERT_TRUE(TerminateProcess(waiting.handle(), 9));
  ASSERT_TRUE(waiting.Wait(10000));
  EXPECT_EQ(rawcopy_test::ListFiles(dir_ / "out"), (std::vector<std::string>{"DEST.BIN", "DEST.BIN.RAWCOPY.TMP"}));
  EXPECT_TRUE(ReadOrMissing(out) == old);

  RunResult r = Rawcopy({"-s", in, out});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(out) == data);
  EXPECT_EQ(rawcopy_test::ListFiles(dir_ / "out"), std::vector<std::string>{"DEST.BIN"});
}

// A folder whose path is 247 to 253 characters long: a file there whose
// whole path fits is replaced, and made, like any other.
TEST_F(RawcopyCopy, AFileInAFolderJustShortOfTheLimitIsReplaced) {
  const std::string data = Pattern(3000, 8);
  std::string in = dir_.Put("in.bin", data);
  for (size_t length : {247u, 250u, 253u}) {
    std::string folder = dir_.path() + "\\" + std::string(length - dir_.path().size() - 1, 'f');
    ASSERT_EQ(folder.size(), length);
    ASSERT_EQ(drxtest::HostShell("mkdir -p " + drxtest::ShellQuote(drxtest::HostPath(folder))), 0);
    std::string target = folder + "\\x.bin";  // at most 259 characters
    ASSERT_TRUE(drxtest::WriteFile(target, "old")) << length;
    RunResult r = Rawcopy({"-s", in, target});
    EXPECT_EQ(r.exit_code, 0u) << length << ": " << r.out;
    EXPECT_TRUE(ReadOrMissing(target) == data) << length;
    r = Rawcopy({"-s", in, folder + "\\y.bin"});
    EXPECT_EQ(r.exit_code, 0u) << length << ": " << r.out;
    EXPECT_TRUE(ReadOrMissing(folder + "\\y.bin") == data) << length;
    EXPECT_EQ(rawcopy_test::ListFiles(folder), (std::vector<std::string>{"X.BIN", "Y.BIN"})) << length;
    ASSERT_EQ(drxtest::HostShell("rm -rf " + drxtest::ShellQuote(drxtest::HostPath(folder))), 0);
  }
}

}  // namespace
