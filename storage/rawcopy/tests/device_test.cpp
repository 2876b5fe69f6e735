// Devices copied from and to: image files that the prefix's dosdevices
// links stand in for (\\.\R: and \\.\PHYSICALDRIVE6), and a full target
// disk (a size-limited tmpfs).
#include <gtest/gtest.h>

#include "drive_letter.h"
#include "drxtest.h"
#include "rawcopy_harness.h"

using drxtest::Lf;
using drxtest::RunResult;
using drxtest::ScratchDir;
using rawcopy_test::DosDevice;
using rawcopy_test::Pattern;
using rawcopy_test::Rawcopy;
using rawcopy_test::ReadOrMissing;
using rawcopy_test::Upper;

namespace {

class RawcopyDevice : public ::testing::Test {
 protected:
  ScratchDir dir_{"rcdev"};
};

TEST_F(RawcopyDevice, APhysicalDriveIsCopiedFromByte1024) {
  std::string image_data = Pattern(1024 * 1024, 5);
  std::string image = dir_.Put("disk.img", image_data);
  DosDevice drive("physicaldrive6", image);
  ASSERT_TRUE(drive.ok());
  RunResult r = Rawcopy({"\\\\.\\physicaldrive6", dir_ / "pd.img"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(Lf(r.out), Upper(dir_ / "pd.img") + "\n");
  EXPECT_TRUE(ReadOrMissing(dir_ / "PD.IMG") == image_data.substr(1024));
  EXPECT_TRUE(ReadOrMissing(image) == image_data);
}

TEST_F(RawcopyDevice, ADriveDeviceIsCopiedToItsEnd) {
  // Sizes that end on and off the working buffer's 128 KB.
  for (size_t size : {size_t{1024 * 1024}, size_t{1024 * 1024 + 3 * 512}}) {
    std::string image_data = Pattern(size, 2);
    std::string image = dir_.Put("r.img", image_data);
    DosDevice device("r::", image);
    ASSERT_TRUE(device.ok());
    RunResult r = Rawcopy({"-s", "\\\\.\\R:", dir_ / "copy.img"});
    EXPECT_EQ(r.exit_code, 0u) << size << ": " << r.out;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(ReadOrMissing(dir_ / "COPY.IMG") == image_data) << size;
  }

  // Into a folder: the output is named rawfile.
  std::string image = dir_.Put("r.img", Pattern(64 * 1024, 4));
  DosDevice device("r::", image);
  drxtest::MakeDirs(dir_ / "into");
  RunResult r = Rawcopy({"\\\\.\\r:", dir_ / "into"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(Lf(r.out), Upper(dir_ / "into") + "\\rawfile\n");
  EXPECT_TRUE(ReadOrMissing(dir_ / "into\\RAWFILE") == Pattern(64 * 1024, 4));
}

TEST_F(RawcopyDevice, AFileIsWrittenOntoADeviceSectorBySector) {
  std::string image_data = Pattern(64 * 1024, 1);
  std::string image = dir_.Put("target.img", image_data);
  std::string data(5000, 'D');
  std::string in = dir_.Put("in.bin", data);
  DosDevice device("r::", image);
  ASSERT_TRUE(device.ok());
  RunResult r = Rawcopy({in, "\\\\.\\r:"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(Lf(r.out), "\\\\.\\r:\n");
  std::string after = ReadOrMissing(image);
  ASSERT_EQ(after.size(), image_data.size());
  EXPECT_TRUE(after.substr(0, 5000) == data);
  EXPECT_TRUE(after.substr(5000) == image_data.substr(5000));

  // A physical drive keeps its first 1024 bytes.
  DosDevice drive("physicaldrive6", image);
  ASSERT_TRUE(drive.ok());
  std::string more(3000, 'P');
  std::string in2 = dir_.Put("in2.bin", more);
  r = Rawcopy({"-s", in2, "\\\\.\\PHYSICALDRIVE6"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  after = ReadOrMissing(image);
  EXPECT_TRUE(after.substr(0, 1024) == data.substr(0, 1024));
  EXPECT_TRUE(after.substr(1024, 3000) == more);
  EXPECT_TRUE(after.substr(4024, 976) == data.substr(4024));

  // A limit reached before the source ends is a write error.
  std::string big = dir_.Put("big.bin", Pattern(80 * 1024, 8));
  r = Rawcopy({"-s", big, "\\\\.\\r:", "8"});
  EXPECT_EQ(r.exit_code, 3u) << r.out;
  EXPECT_EQ(Lf(r.out), "RAWCOPY - Write error.\n");

  // More than the device holds: what fits is written, then a write error.
  r = Rawcopy({"-s", big, "\\\\.\\r:"});
  EXPECT_EQ(r.exit_code, 3u) << r.out;
  EXPECT_EQ(Lf(r.out), "RAWCOPY - Write error.\n");
  EXPECT_EQ(ReadOrMissing(image).size(), 64u * 1024);
}

TEST_F(RawcopyDevice, AFullTargetDiskIsReportedAndTheDestinationRemoved) {
  drxtest::SmallTmpfs disk(dir_ / "small", 200);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::string in = dir_.Put("in.bin", Pattern(300 * 1000, 6));
  RunResult r = Rawcopy({in, disk.path() + "\\out.bin"});
  EXPECT_EQ(r.exit_code, 5u) << r.out;
  EXPECT_EQ(Lf(r.out), Upper(disk.path() + "\\out.bin") + "\nRAWCOPY - Insufficient disk space on target drive.\n");
  EXPECT_TRUE(rawcopy_test::ListFiles(disk.path()).empty());

  // Split: the piece being written when the disk filled is removed; the
  // full pieces before it stay.
  r = Rawcopy({"-s", in, disk.path() + "\\part.bin", "100"});
  EXPECT_EQ(r.exit_code, 5u) << r.out;
  EXPECT_EQ(Lf(r.out), "RAWCOPY - Insufficient disk space on target drive.\n");
  EXPECT_EQ(rawcopy_test::ListFiles(disk.path()), (std::vector<std::string>{"PART.BI2", "PART.BIN"}));
}

// Another drive letter for the same folder leads to the same file; two
// files on two mounts can share their volume serial number (0 under Wine)
// and file index (the inode), and are still two files.
TEST_F(RawcopyDevice, TheSameFileThroughAnotherDriveIsRefusedAndTwinsOnTwoMountsAreCopied) {
  const std::string data = Pattern(10 * 1024, 4);
  std::string self = dir_.Put("self.bin", data);
  drxtest::DriveLetter drive(dir_.path());
  ASSERT_TRUE(drive.ok());
  std::string lower = drive.drive();
  lower[0] = static_cast<char>(tolower(static_cast<unsigned char>(lower[0])));
  for (const std::string& dest : {drive.Under("self.bin"), drive.root(), lower}) {
    RunResult r = Rawcopy({self, dest});
    EXPECT_EQ(r.exit_code, 1u) << dest << ": " << r.out;
    EXPECT_EQ(Lf(r.out), "RAWCOPY - Cannot copy file to itself\n") << dest;
    EXPECT_TRUE(ReadOrMissing(self) == data) << dest;
  }
  RunResult r = Rawcopy({drive.Under("self.bin"), self, "a"});
  EXPECT_EQ(r.exit_code, 1u) << r.out;
  EXPECT_TRUE(ReadOrMissing(self) == data);

  drxtest::SmallTmpfs one(dir_ / "one", 64), two(dir_ / "two", 64);
  if (!one.mounted() || !two.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  // The first file on a new tmpfs gets the same inode on both.
  std::string a = one.path() + "\\twin.bin", b = two.path() + "\\twin.bin";
  ASSERT_TRUE(drxtest::WriteFile(a, data));
  ASSERT_TRUE(drxtest::WriteFile(b, "old"));
  r = Rawcopy({"-s", a, b});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(b) == data);
  EXPECT_TRUE(ReadOrMissing(a) == data);
}

// A write refused for another reason than a full disk (here the file size
// limit of the process, which Wine reports as error 31) is a write error:
// exit 3, and the part already written stays.
TEST_F(RawcopyDevice, AWriteErrorThatIsNotAFullDiskKeepsThePartialFile) {
  const std::string data = Pattern(600 * 1024, 3);
  std::string in = dir_.Put("in.bin", data);
  std::string out = dir_ / "out.bin";
  std::string log = dir_ / "log.txt";
  std::string loader = "${WINELOADER:-/usr/lib/wine/wine64}";
  // 256 blocks of the shell's ulimit unit: at most 256 KB, well below the source.
  // The signal the limit raises is ignored, as a shell user would have it,
  // so that the write fails instead of ending the process.
  int status = drxtest::HostShell("trap '' XFSZ; ulimit -f 256 && " + loader + " '" +
                                           drxtest::HostPath(drxtest::Program("rawcopy")) + "' '" + in +
                                           "' '" + out + "' > '" + drxtest::HostPath(log) + "' 2>/dev/null",
                                       60000);
  EXPECT_EQ(status, 3) << ReadOrMissing(log);
  EXPECT_EQ(Lf(ReadOrMissing(log)), Upper(out) + "\nRAWCOPY - Write error.\n");
  std::string kept = ReadOrMissing(out);
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), data.size());
  EXPECT_TRUE(data.compare(0, kept.size(), kept) == 0);
}

// A copy onto a file that is already there and fails half way: the file
// keeps what it held. The copy is written beside it and takes its name only
// when complete; append mode cuts the file back to its old length. A link
// in the destination's place leads to the file behind it, which is the file
// kept (and never deleted).
TEST_F(RawcopyDevice, AFullDiskLeavesTheFileACopyWouldHaveReplacedAsItWas) {
  const std::string data = Pattern(300 * 1000, 6);
  std::string in = dir_.Put("in.bin", data);
  struct Case {
    const char* what;
    std::string file;  // on the disk before the copy, and after it
    std::string extra_arg;
    std::vector<std::string> files_after;
  };
  const std::vector<Case> cases = {
      {"replaced", "keep.bin", "", {"KEEP.BIN"}},
      {"appended to", "log.txt", "a", {"LOG.TXT"}},
      // 150 KB fit, so PART.BIN is complete; the second piece is not.
      {"a later piece", "part.bi2", "150", {"PART.BI2", "PART.BIN"}},
      {"behind a link", "real.bin", "", {"LINK.BIN", "REAL.BIN"}},
  };
  for (const auto& c : cases) {
    drxtest::SmallTmpfs disk(dir_ / "small", 200);
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string old = std::string("what ") + c.file + " held before\n";
    std::string kept = disk.path() + "\\" + c.file;
    ASSERT_TRUE(drxtest::WriteFile(kept, old));
    std::string dest = kept;
    if (std::string(c.what) == "behind a link") {
      dest = disk.path() + "\\link.bin";
      ASSERT_TRUE(drxtest::HostSymlink(kept, dest));
    } else if (std::string(c.what) == "a later piece") {
      dest = disk.path() + "\\part.bin";
    }
    std::vector<std::string> args = {"-s", in, dest};
    if (!c.extra_arg.empty()) args.push_back(c.extra_arg);
    RunResult r = Rawcopy(args);
    EXPECT_EQ(r.exit_code, 5u) << c.what << ": " << r.out;
    EXPECT_EQ(Lf(r.out), "RAWCOPY - Insufficient disk space on target drive.\n") << c.what;
    EXPECT_EQ(ReadOrMissing(kept), old) << c.what;
    EXPECT_EQ(rawcopy_test::ListFiles(disk.path()), c.files_after) << c.what;
    if (std::string(c.what) == "a later piece") {
      EXPECT_TRUE(ReadOrMissing(disk.path() + "\\PART.BIN") == data.substr(0, 150 * 1024)) << c.what;
    }
    if (std::string(c.what) == "behind a link") {
      EXPECT_EQ(drxtest::HostShell("test -L " + drxtest::ShellQuote(drxtest::HostPath(dest))), 0) << c.what;
    }
  }
}

// The same for a write refused for another reason (the process's file size
// limit, error 31): exit 3, and the file that was there keeps its data.
TEST_F(RawcopyDevice, AWriteErrorLeavesTheFileACopyWouldHaveReplacedAsItWas) {
  const std::string data = Pattern(600 * 1024, 3);
  std::string in = dir_.Put("in.bin", data);
  std::string log = dir_ / "log.txt";
  std::string loader = "${WINELOADER:-/usr/lib/wine/wine64}";
  struct Case {
    const char* what;
    const char* extra_arg;
  };
  const Case cases[] = {{"replaced", ""}, {"appended to", "a"}, {"split", "500"}};
  for (const auto& c : cases) {
    const std::string old = Pattern(10 * 1024, 9);
    std::string out = dir_.Put("out.bin", old);
    std::string command = "trap '' XFSZ; ulimit -f 256 && " + loader + " '" +
                          drxtest::HostPath(drxtest::Program("rawcopy")) + "' -s '" + in + "' '" + out + "'";
    if (*c.extra_arg) command += std::string(" ") + c.extra_arg;
    int status = drxtest::HostShell(command + " > '" + drxtest::HostPath(log) + "' 2>/dev/null", 60000);
    EXPECT_EQ(status, 3) << c.what << ": " << ReadOrMissing(log);
    EXPECT_EQ(Lf(ReadOrMissing(log)), "RAWCOPY - Write error.\n") << c.what;
    EXPECT_TRUE(ReadOrMissing(out) == old) << c.what << ": " << ReadOrMissing(out).size() << " bytes";
    EXPECT_EQ(rawcopy_test::ListFiles(dir_.path()), (std::vector<std::string>{"IN.BIN", "LOG.TXT", "OUT.BIN"}))
        << c.what;
  }
}

// A disk with room for the new file but not for it beside the old one: the
// file is replaced in place, as an ordinary copy does, and keeps its
// attributes and its other hard links. With room for both it is written
// beside, and keeps its attributes as well.
TEST_F(RawcopyDevice, ANearlyFullDiskStillTakesTheReplacingFile) {
  const std::string data = Pattern(100 * 1000, 2);
  std::string in = dir_.Put("in.bin", data);
  drxtest::SmallTmpfs disk(dir_ / "small", 200);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::string dest = disk.path() + "\\dest.bin";
  ASSERT_TRUE(drxtest::WriteFile(dest, Pattern(120 * 1000, 7)));
  ASSERT_EQ(drxtest::HostShell("cd " + drxtest::ShellQuote(drxtest::HostPath(disk.path())) + " && ln dest.bin other.bin"),
            0);
  ASSERT_TRUE(SetFileAttributesA(dest.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  ASSERT_NE(GetFileAttributesA(dest.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u) << "no DOS attributes on this disk";

  RunResult r = Rawcopy({"-s", in, dest});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(ReadOrMissing(dest) == data) << ReadOrMissing(dest).size() << " bytes";
  EXPECT_TRUE(ReadOrMissing(disk.path() + "\\other.bin") == data) << "the hard link lost the file";
  EXPECT_NE(GetFileAttributesA(dest.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(rawcopy_test::ListFiles(disk.path()), (std::vector<std::string>{"DEST.BIN", "OTHER.BIN"}));

  // Room for both: written beside, the attributes kept.
  ScratchDir roomy("rcroomy");
  std::string plain = roomy.Put("plain.bin", "old");
  ASSERT_TRUE(SetFileAttributesA(plain.c_str(), FILE_ATTRIBUTE_HIDDEN));
  r = Rawcopy({"-s", in, plain});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_TRUE(ReadOrMissing(plain) == data);
  EXPECT_NE(GetFileAttributesA(plain.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// A drive-relative name ("X:dest.bin", the drive's current folder) on a
// nearly full disk, from a current folder on a roomy one: the room that
// counts is that of the destination's drive.
TEST_F(RawcopyDevice, ADriveRelativeNameOnANearlyFullDiskIsReplacedThere) {
  const std::string data = Pattern(100 * 1000, 2);
  std::string in = dir_.Put("in.bin", data);
  drxtest::SmallTmpfs disk(dir_ / "small", 200);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  drxtest::DriveLetter drive(disk.path());
  ASSERT_TRUE(drive.ok());
  ASSERT_TRUE(drxtest::WriteFile(disk.path() + "\\dest.bin", Pattern(120 * 1000, 7)));

  RunResult r = Rawcopy({"-s", in, drive.drive() + "dest.bin"}, dir_.path());
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(ReadOrMissing(disk.path() + "\\dest.bin") == data);
  EXPECT_EQ(rawcopy_test::ListFiles(disk.path()), std::vector<std::string>{"DEST.BIN"});
}

}  // namespace
