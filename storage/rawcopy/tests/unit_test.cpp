// The stream layer, the piece format and the command line, in process. A
// recording pair around the overlapped calls shows every device transfer.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "command_line.h"
#include "copy_range.h"
#include "device_io.h"
#include "device_name.h"
#include "drxtest.h"
#include "piece_format.h"
#include "rawcopy_harness.h"
#include "stream.h"

using namespace rawcopy;

namespace {

struct Transfer {
  char op;  // 'R' or 'W'
  uint64_t offset;
  DWORD length;
  uintptr_t buffer;
};

std::vector<Transfer>* g_log = nullptr;

uint64_t OffsetOf(LPOVERLAPPED o) { return (static_cast<uint64_t>(o->OffsetHigh) << 32) | o->Offset; }

BOOL WINAPI RecordRead(HANDLE h, LPVOID b, DWORD n, LPOVERLAPPED o, LPOVERLAPPED_COMPLETION_ROUTINE c) {
  g_log->push_back({'R', OffsetOf(o), n, reinterpret_cast<uintptr_t>(b)});
  return ReadFileEx(h, b, n, o, c);
}

BOOL WINAPI RecordWrite(HANDLE h, LPCVOID b, DWORD n, LPOVERLAPPED o, LPOVERLAPPED_COMPLETION_ROUTINE c) {
  g_log->push_back({'W', OffsetOf(o), n, reinterpret_cast<uintptr_t>(b)});
  return WriteFileEx(h, b, n, o, c);
}

// A scratch image opened the way a device is, with every transfer recorded.
class DeviceStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = dir_.Put("device.img", rawcopy_test::Pattern(8192));
    saved_ = device_calls();
    device_calls() = DeviceCalls{RecordRead, RecordWrite};
    g_log = &log_;
    stream_.handle.reset(CreateFileA(image_.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_NO_BUFFERING | FILE_FLAG_OVERLAPPED, nullptr));
    ASSERT_TRUE(stream_.handle.valid());
    stream_.is_device = 1;
    stream_.size = kUnknownSize;
  }
  void TearDown() override {
    CloseStream(&stream_);
    device_calls() = saved_;
    g_log = nullptr;
  }
  std::vector<std::pair<char, uint64_t>> Ops() const {
    std::vector<std::pair<char, uint64_t>> ops;
    for (const auto& t : log_) ops.emplace_back(t.op, t.offset);
    return ops;
  }
  void ExpectAligned() const {
    for (const auto& t : log_) {
      EXPECT_EQ(t.offset % 512, 0u) << t.op << " at " << t.offset;
      EXPECT_EQ(t.length % 512, 0u) << t.op << " at " << t.offset << " length " << t.length;
      EXPECT_GT(t.length, 0u);
      EXPECT_EQ(t.buffer % 512, 0u) << t.op << " at " << t.offset << " buffer";
    }
  }
  std::string Image() { return drxtest::ReadFile(image_).value_or(""); }

  drxtest::ScratchDir dir_{"rcunit"};
  std::string image_;
  DeviceCalls saved_{};
  std::vector<Transfer> log_;
  StreamHandle stream_;
};

using OpList = std::vector<std::pair<char, uint64_t>>;

TEST_F(DeviceStreamTest, PartialSectorsAreReadPatchedAndWrittenBack) {
  std::string expected = Image();
  std::string data = rawcopy_test::Pattern(1100, 77);
  // 10 bytes at 1000: the sector at 512 is rewritten.
  stream_.position = 1000;
  EXPECT_EQ(WriteStream(&stream_, data.data(), 10), 10);
  EXPECT_EQ(stream_.position, 1010u);
  EXPECT_EQ(Ops(), (OpList{{'R', 512}, {'W', 512}}));
  expected.replace(1000, 10, data.substr(0, 10));
  EXPECT_TRUE(Image() == expected);
  ExpectAligned();

  // 100 bytes at 1000: the sectors at 512 and 1024.
  log_.clear();
  stream_.position = 1000;
  EXPECT_EQ(WriteStream(&stream_, data.data(), 100), 100);
  EXPECT_EQ(stream_.position, 1100u);
  EXPECT_EQ(Ops(), (OpList{{'R', 512}, {'W', 512}, {'R', 1024}, {'W', 1024}}));
  expected.replace(1000, 100, data.substr(0, 100));

  // Then 1000 bytes: the rest of 1024 (436 bytes), the whole sector at
  // 1536 (data not sector-aligned, so it goes through an aligned buffer),
  // and the first 52 bytes of 2048.
  log_.clear();
  EXPECT_EQ(WriteStream(&stream_, data.data() + 100, 1000), 1000);
  EXPECT_EQ(stream_.position, 2100u);
  EXPECT_EQ(Ops(), (OpList{{'R', 1024}, {'W', 1024}, {'W', 1536}, {'R', 2048}, {'W', 2048}}));
  EXPECT_EQ(log_[2].length, 512u);
  expected.replace(1100, 1000, data.substr(100, 1000));
  EXPECT_TRUE(Image() == expected);
  ExpectAligned();
}

TEST_F(DeviceStreamTest, AlignedDataIsWrittenDirectlyInWholeSectors) {
  void* buf = AllocAligned(4096);
  memset(buf, 'A', 4096);
  stream_.position = 2048;
  EXPECT_EQ(WriteStream(&stream_, buf, 2048), 2048);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].op, 'W');
  EXPECT_EQ(log_[0].offset, 2048u);
  EXPECT_EQ(log_[0].length, 2048u);
  EXPECT_EQ(log_[0].buffer, reinterpret_cast<uintptr_t>(buf));
  EXPECT_EQ(Image().substr(2048, 2048), std::string(2048, 'A'));
  FreeAligned(buf);
}

TEST_F(DeviceStreamTest, ReadsStopAtTheEndOfTheMedium) {
  void* buf = AllocAligned(16384);
  // Size unknown: the read at the end of the image is the end, not an error.
  stream_.position = 4096;
  EXPECT_EQ(ReadStream(&stream_, buf, 4096), 4096);
  EXPECT_EQ(ReadStream(&stream_, buf, 4096), 0);
  EXPECT_EQ(stream_.position, 8192u);
  // Size known: reads are clipped to it, and a write at the end takes nothing.
  stream_.size = 6144;
  stream_.position = 4096;
  log_.clear();
  EXPECT_EQ(ReadStream(&stream_, buf, 16384), 2048);
  EXPECT_EQ(ReadStream(&stream_, buf, 16384), 0);
  EXPECT_EQ(WriteStream(&stream_, buf, 512), 0);
  ASSERT_EQ(log_.size(), 1u);
  EXPECT_EQ(log_[0].length, 2048u);
  ExpectAligned();
  FreeAligned(buf);
}

// The same results with a small buffer (one read and write at a time) and
// with one large enough to be cut into slots read ahead by a second thread.
TEST(RawcopyStreams, CopyRangeResults) {
  drxtest::ScratchDir dir("rcrange");
  const size_t size = 300000;
  std::string data = rawcopy_test::Pattern(size);
  std::string src = dir.Put("src.bin", data);
  struct Case {
    uint64_t limit;
    int result;
    size_t copied;
  };
  const Case cases[] = {
      {kUnknownSize, kCopyEndOfInput, size},  // a short read ends the range
      {size, kCopyLimitReached, size},        // limit = size: -1, not 0
      {50000, kCopyLimitReached, 50000},
      {16384 * 3, kCopyLimitReached, 16384 * 3},
      {0, kCopyLimitReached, 0},
      {size + 1, kCopyEndOfInput, size},
  };
  for (size_t buffer_size : {size_t{4096}, size_t{128 * 1024}, size_t{2 * 1024 * 1024}}) {
    std::vector<char> buf(buffer_size);
    for (const auto& c : cases) {
      StreamHandle in, out;
      ASSERT_EQ(OpenStream(&in, src, true, false), 0);
      ASSERT_EQ(OpenStream(&out, dir / "dst.bin", false, false), 0);
      uint64_t copied = 99;
      EXPECT_EQ(CopyRange(&in, &out, buf.data(), buf.size(), c.limit, &copied), c.result)
          << buffer_size << " " << c.limit;
      EXPECT_EQ(copied, c.copied) << buffer_size << " " << c.limit;
      // The source stands where the range ended: the next piece goes on from there.
      if (c.result == kCopyLimitReached) {
        char next = 0;
        int64_t got = ReadStream(&in, &next, 1);
        EXPECT_EQ(got, c.copied < size ? 1 : 0) << buffer_size << " " << c.limit;
        if (got == 1) {
          EXPECT_EQ(next, data[c.copied]) << buffer_size << " " << c.limit;
        }
      }
      CloseStream(&in);
      CloseStream(&out);
      EXPECT_TRUE(drxtest::ReadFile(dir / "dst.bin").value_or("") == data.substr(0, c.copied))
          << buffer_size << " " << c.limit;
    }
    // A read error: the input is a write-only handle.
    StreamHandle in, out;
    ASSERT_EQ(OpenStream(&in, dir / "wo.bin", false, false), 0);
    ASSERT_EQ(OpenStream(&out, dir / "dst.bin", false, false), 0);
    EXPECT_EQ(CopyRange(&in, &out, buf.data(), buf.size(), kUnknownSize), kCopyReadError) << buffer_size;
    CloseStream(&in);
    CloseStream(&out);
    // A write error: the output is open for reading only.
    ASSERT_EQ(OpenStream(&in, src, true, false), 0);
    ASSERT_EQ(OpenStream(&out, dir / "dst.bin", true, false), 0);
    uint64_t copied = 99;
    EXPECT_EQ(CopyRange(&in, &out, buf.data(), buf.size(), kUnknownSize, &copied), kCopyWriteError)
        << buffer_size;
    EXPECT_EQ(copied, 0u);
    CloseStream(&in);
    CloseStream(&out);
  }
}

TEST(RawcopyNames, DeviceNames) {
  struct Case {
    const char* name;
    bool device;
    const char* after;
  };
  const Case cases[] = {
      {"\\\\.\\a:", true, "\\\\.\\a:"},  // the six-character form is kept as it is
      {"\\\\.\\physicaldrive1", true, "\\\\.\\PHYSICALDRIVE1"},
      {"\\\\.\\tape0", true, "\\\\.\\TAPE0"},
      {"c:\\data\\file.dbf", false, "C:\\DATA\\FILE.DBF"},
      {"a:", false, "A:"},
      {"", false, ""},
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(IsDeviceName(name), c.device) << c.name;
    EXPECT_EQ(name, c.after);
  }
  EXPECT_TRUE(IsPhysicalDriveName("\\\\.\\PHYSICALDRIVE0"));
  EXPECT_FALSE(IsPhysicalDriveName("\\\\.\\C:"));
  // A folder whose listing fails because its volume is not recognised.
  EXPECT_TRUE(IsUnrecognisedVolumeError(87));
  EXPECT_TRUE(IsUnrecognisedVolumeError(1005));
  EXPECT_FALSE(IsUnrecognisedVolumeError(5));
  EXPECT_FALSE(IsUnrecognisedVolumeError(4390));
  // An ordinary folder is no device.
  drxtest::ScratchDir dir("rcname");
  std::string folder = dir.path();
  EXPECT_FALSE(IsDeviceName(folder));
}

TEST(RawcopyCommandLine, SizesAndSwitches) {
  uint64_t bytes = 0;
  EXPECT_TRUE(ParseKilobytes("1", &bytes));
  EXPECT_EQ(bytes, 1024u);
  EXPECT_TRUE(ParseKilobytes("4194304", &bytes));  // 4 GB, past 32 bits
  EXPECT_EQ(bytes, 4294967296ULL);
  EXPECT_TRUE(ParseKilobytes("18014398509481983", &bytes));  // the largest that fits
  for (const char* bad : {"0", "", "-1", "+1", "1k", " 1", "18014398509481984", "99999999999999999999999"}) {
    EXPECT_FALSE(ParseKilobytes(bad, &bytes)) << bad;
  }
  Options o;
  ASSERT_TRUE(ParseCommandLine({"/S", "a", "b", "100", "20"}, &o));
  EXPECT_FALSE(o.print_names);
  EXPECT_EQ(o.mode, Mode::kCopy);
  EXPECT_EQ(o.first_limit, 100u * 1024);
  EXPECT_EQ(o.later_limit, 20u * 1024);
  Options b;
  ASSERT_TRUE(ParseCommandLine({"/B", "x", "A:"}, &b));
  EXPECT_EQ(b.mode, Mode::kBackup);
  Options r;
  ASSERT_TRUE(ParseCommandLine({"-s", "-r", "A:"}, &r));
  EXPECT_EQ(r.mode, Mode::kRestore);
  EXPECT_FALSE(r.has_destination);
  Options a;
  ASSERT_TRUE(ParseCommandLine({"x", "y", "Append", "junk"}, &a));
  EXPECT_TRUE(a.append);
  EXPECT_EQ(a.first_limit, kNoLimit);
  Options s;
  // -s counts only in front.
  ASSERT_TRUE(ParseCommandLine({"x", "-s"}, &s));
  EXPECT_TRUE(s.print_names);
  EXPECT_EQ(s.destination, "-s");
}

// ------------------------------------------------------------ piece format

struct Memory {
  std::string data;
  size_t at = 0;
};

bool ReadMemory(void* context, void* buf, size_t n) {
  auto* m = static_cast<Memory*>(context);
  if (m->data.size() - m->at < n) return false;
  memcpy(buf, m->data.data() + m->at, n);
  m->at += n;
  return true;
}

std::string Header(uint64_t total, uint64_t length, const std::string& name) {
  return EncodePieceHeader(total, std::string()).substr(0, 8) + EncodePieceHeader(length, "").substr(0, 8) + name;
}

TEST(RawcopyPieces, HeaderRoundTripAndRefusals) {
  Memory ok{EncodePieceHeader(300000, "DATA.DBF") + "rest"};
  ASSERT_EQ(ok.data.substr(0, 24), std::string("\xe0\x93\x04\0\0\0\0\0\x08\0\0\0\0\0\0\0DATA.DBF", 24));
  PieceHeader h;
  EXPECT_EQ(ReadPieceHeader(ReadMemory, &ok, 10, &h), HeaderStatus::kOk);
  EXPECT_EQ(h.total, 300000u);
  EXPECT_EQ(h.name, "DATA.DBF");
  EXPECT_EQ(ok.at, 24u);

  struct Case {
    std::string bytes;
    size_t dir_length;
    HeaderStatus status;
    size_t consumed;  // the name is not read when its length is refused
  };
  const std::vector<Case> cases = {
      {Header(1, 0, ""), 10, HeaderStatus::kOk, 16},
      {Header(1, 1ULL << 40, "x"), 10, HeaderStatus::kNameTooLong, 16},
      {Header(1, ~0ULL, "x"), 10, HeaderStatus::kNameTooLong, 16},
      {Header(1, 256, std::string(256, 'a')), 0, HeaderStatus::kNameTooLong, 16},
      {Header(1, 255, std::string(255, 'a')), 1, HeaderStatus::kOk, 271},
      {Header(1, 255, std::string(255, 'a')), 2, HeaderStatus::kNameTooLong, 16},
      {Header(1, 7, "..\\evil"), 10, HeaderStatus::kBadName, 23},
      {Header(1, 4, "a:bc"), 10, HeaderStatus::kBadName, 20},
      {Header(1, 2, ".."), 10, HeaderStatus::kBadName, 18},
      {Header(1, 3, "nul"), 10, HeaderStatus::kBadName, 19},
      {Header(1, 8, "com1.txt"), 10, HeaderStatus::kBadName, 24},
      {Header(1, 4, "COM\xB9"), 10, HeaderStatus::kBadName, 20},  // COM with a superscript 1
      {Header(1, 8, "lpt\xB2.log"), 10, HeaderStatus::kBadName, 24},
      {Header(1, 7, "com\xB3 .a"), 10, HeaderStatus::kBadName, 23},
      {Header(1, 2, "a\x01"), 10, HeaderStatus::kBadName, 18},
      {Header(1, 2, "a*"), 10, HeaderStatus::kBadName, 18},
      {Header(1, 2, "a."), 10, HeaderStatus::kBadName, 18},
      {Header(1, 5, "ab"), 10, HeaderStatus::kReadFailed, 16},
      {std::string("\x01\x02\x03", 3), 10, HeaderStatus::kReadFailed, 0},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    Memory m{cases[i].bytes};
    PieceHeader out;
    EXPECT_EQ(ReadPieceHeader(ReadMemory, &m, cases[i].dir_length, &out), cases[i].status) << "case " << i;
    EXPECT_EQ(m.at, cases[i].consumed) << "case " << i;
  }
  EXPECT_TRUE(IsPlainFileName("100%s%n.dat"));
  EXPECT_TRUE(IsPlainFileName("CONSOLE.LOG"));
  EXPECT_FALSE(IsPlainFileName("Con.log"));
  EXPECT_TRUE(IsPlainFileName("COM\xB4"));  // not a digit there
  EXPECT_TRUE(IsPlainFileName("COM\xB91"));
}

TEST(RawcopyPieces, PieceNames) {
  EXPECT_EQ(BackupPiecePrefix("A:", "DATA.DBF"), "A:\\DATA.");
  EXPECT_EQ(BackupPiecePrefix("A:", "ARCHIVE.TAR.GZ"), "A:\\ARCHIVE.TAR.");
  EXPECT_EQ(BackupPiecePrefix("A:", "NOEXT"), "A:\\NOEXT.");
  EXPECT_EQ(BackupPiecePrefix("A:", ""), "A:\\rawfile.");
  EXPECT_EQ(PieceName("A:\\DATA.", 0), "A:\\DATA.000");
  EXPECT_EQ(PieceName("A:\\DATA.", 10), "A:\\DATA.00a");
  EXPECT_EQ(PieceName("A:\\DATA.", 0xFFF), "A:\\DATA.fff");
  // Only the number is formatted: a percent sign in the name stays one.
  EXPECT_EQ(PieceName("A:\\100%s%n.", 1), "A:\\100%s%n.001");
  EXPECT_EQ(RestorePiecePrefix("A:", "DATA.000"), "A:\\DATA.");
  EXPECT_EQ(RestorePiecePrefix("A:\\", "X.Y.000"), "A:\\X.Y.");
  // A backup stores the name the file system resolves, which a restore takes.
  for (const char* given : {"DATA.DBF", "DATA.DBF.", "DATA.DBF ", "DATA.DBF. .", "DATA.DBF..."}) {
    EXPECT_EQ(StoredNameOf(given), "DATA.DBF") << given;
    EXPECT_TRUE(IsPlainFileName(StoredNameOf(given))) << given;
  }
  EXPECT_EQ(StoredNameOf(".X. "), ".X");
  EXPECT_EQ(StoredNameOf(". ."), "");
}

}  // namespace
