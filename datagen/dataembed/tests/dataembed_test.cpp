// dataembed run as the product's build runs it: in the product home,
// with DROVIX_HOME set; the generated source compiled by the cross
// compiler, the stored library loaded and searched.
#include <gtest/gtest.h>

#include <locale.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/ansi_names.h"
#include "drxtest.h"
#include "host.h"
#include "zpi.h"

using drxtest::Lf;
using drxtest::RunResult;
using drxtest::RunSpec;
using drxtest::ScratchDir;

namespace {

using Env = std::map<std::string, std::optional<std::string>>;

std::string Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char &c : s) c = static_cast<char>(gen() & 0xFF);
  // The marker's first byte never appears, so no random marker can form.
  for (char &c : s)
    if (static_cast<unsigned char>(c) == 0xDD) c = 0x11;
  return s;
}

std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; i++) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

const std::string kMarker("\xDD\xDE\xC6\x97\xAC\xD7\xE8\xAE\x00\x00\xA8\xED\x01\x00\x00\x00", 16);

uint32_t Vsnnum() {
  HMODULE zpi = GetModuleHandleA("ZPI.dll");
  auto *v = reinterpret_cast<const uint32_t *>(GetProcAddress(zpi, "vsnnum"));
  return v ? *v : 0;
}

// The array as the create phase leaves it in the built library.
std::string EmptyArray(uint32_t version, uint32_t count, uint32_t words) {
  std::string a = kMarker + Le32(version) + Le32(0) + Le32(count) + Le32(words);
  a.resize(4 * static_cast<size_t>(words), '\0');
  return a;
}

template <typename F>
F Function(HMODULE lib, const char *name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(GetProcAddress(lib, name)));
}

class DataembedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.Put("engine\\mesg\\a.msb", "0123456789");
    home_.Put("engine\\mesg\\b.msb", "ABCDEFGHIJKLMNOP");
    home_.Put("engine\\mesg\\a.msbak", "xyz");
    home_.Put("engine\\mesg\\old\\z.msb", "old");
    home_.Put("drxcore\\zoneinfo\\tzsmall.dat", Random(24, 1));
    home_.Put("drxcore\\zoneinfo\\tzlarge.dat", Random(40, 2));
  }

  RunResult Run(const std::vector<std::string> &args, Env env = {}) {
    RunSpec launch;
    launch.program = drxtest::Program("dataembed");
    launch.args = args;
    launch.cwd = home_.path();
    launch.env = env;
    if (!launch.env.count("DROVIX_HOME")) launch.env["DROVIX_HOME"] = home_.path();
    launch.timeout_ms = 120000;
    return drxtest::Run(launch);
  }

  // -c into a source file, compiled into a DLL beside it.
  std::string Build(const std::string &dirs, const std::string &exts, const std::string &name = "zpiei") {
    RunResult r = Run({"-c", dirs, exts, name});
    EXPECT_EQ(r.exit_code, 0u) << r.out;
    std::string src = home_.Put(name + ".c", r.out);
    std::string dll = home_ / (name + ".dll");
    // The compiler is a Linux program, run on the host.
    std::string log = drxtest::HostPath(dll) + ".log";
    std::string cmd = std::string(DRX_CC) + " -std=gnu17 -O2 -shared -I" + DRX_ZPI_INCLUDE + " -I" +
                      DRX_TYPES_INCLUDE + " " + drxtest::HostPath(src) + " -L" + DRX_LIB_DIR + " -lZPI -o " +
                      drxtest::HostPath(dll) + " > " + log + " 2>&1";
    EXPECT_EQ(drxtest::HostShell(cmd, 120000), 0) << drxtest::ReadFile(dll + ".log").value_or("");
    EXPECT_TRUE(drxtest::FileExists(dll));
    return dll;
  }

  ScratchDir home_{"dehome"};
};

// ------------------------------------------------------------- listing

TEST_F(DataembedTest, ListsWildcardAndTimeZoneTokens) {
  RunResult r = Run({"-d", "engine\\mesg\\*.msb drxcore\\zoneinfo", ".msb"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out),
            "\nThe catalog has 4 entries.\n"
            "0         :10         engine\\mesg\\a.msb\n"
            "1         :16         engine\\mesg\\b.msb\n"
            "2         :24         drxcore\\zoneinfo\\tzsmall.dat\n"
            "3         :40         drxcore\\zoneinfo\\tzlarge.dat\n");
  for (const char *tz : {"drxcore\\zoneinfo\\*.dat", "drxcore/zoneinfo", "  drxcore\\zoneinfo\\anything  "}) {
    r = Run({"-d", tz});
    EXPECT_EQ(Lf(r.out),
              "\nThe catalog has 2 entries.\n"
              "0         :24         drxcore\\zoneinfo\\tzsmall.dat\n"
              "1         :40         drxcore\\zoneinfo\\tzlarge.dat\n")
        << tz;
  }
}

TEST_F(DataembedTest, SkipNamesAtEveryDepthAndSubdirectories) {
  for (const char *skip : {".bld_path", "old", "memtrove", "qv", "zpiicus", "k4data"}) {
    home_.Put(std::string("t\\") + skip + "\\f.msb", "1");
    home_.Put(std::string("t\\sub\\") + skip + "\\f.msb", "1");
    home_.Put(std::string("t\\files\\") + skip, "1");
  }
  home_.Put("t\\sub\\deep\\Old\\kept.msb", "22");  // only the exact names are skipped
  home_.Put("t\\.profile.msb", "333");
  home_.Put("t\\sub\\deep\\d.msb", "4444");
  home_.Put("t\\sub\\deep\\d.txt", "55555");
  home_.Put("t\\sub\\nodot", "6");
  // A directory token walks everything below it; with an extension list
  // a file must carry one of the extensions.
  RunResult r = Run({"-d", "t", ".msb"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out),
            "\nThe catalog has 3 entries.\n"
            "0         :3          t\\.profile.msb\n"
            "1         :4          t\\sub\\deep\\d.msb\n"
            "2         :2          t\\sub\\deep\\Old\\kept.msb\n");
  r = Run({"-d", "t\\sub"});
  EXPECT_EQ(Lf(r.out),
            "\nThe catalog has 4 entries.\n"
            "0         :4          t\\sub\\deep\\d.msb\n"
            "1         :5          t\\sub\\deep\\d.txt\n"
            "2         :2          t\\sub\\deep\\Old\\kept.msb\n"
            "3         :1          t\\sub\\nodot\n");
  // A wildcard lists only the names it matches, directories included.
  home_.Put("t\\sub\\deep.msb\\in.msb", "7");
  r = Run({"-d", "t\\sub\\*.msb"});
  EXPECT_EQ(Lf(r.out),
            "\nThe catalog has 1 entries.\n"
            "0         :1          t\\sub\\deep.msb\\in.msb\n");
}

// Every directory level is one step of the walk; a tree 60 levels deep
// once overflowed the stack.
TEST_F(DataembedTest, DeepDirectoryTreeIsWalked) {
  std::string rel = "deep";
  for (int i = 0; i < 70; i++) rel += "\\d";
  home_.Put(rel + "\\f.msb", "12345");
  RunResult r = Run({"-d", "deep"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out), "\nThe catalog has 1 entries.\n0         :5" + std::string(10, ' ') + rel + "\\f.msb\n");
}

// A directory whose contents cannot be listed -- the pattern of its
// entries too long, deep in a tree -- is reported, and the phase fails:
// the catalog would lack its files, and a store would go through
// without them (it once listed such a directory as an entry of itself,
// again and again, until the stack ran out, and later left it out at
// exit 0).
TEST_F(DataembedTest, DirectoryThatCannotBeListedFailsThePhase) {
  // 258 bytes: listing its entries takes a pattern of 260.
  std::string rel = "long";
  while (rel.size() < 200) rel += "\\" + std::string(50, 'a');
  rel += "\\" + std::string(258 - rel.size() - 1, 'b');
  ASSERT_EQ(rel.size(), 258u);
  drxtest::MakeDirs(home_ / "long");
  std::string host_rel = rel;
  std::replace(host_rel.begin(), host_rel.end(), '\\', '/');
  ASSERT_EQ(drxtest::HostShell("mkdir -p " + drxtest::ShellQuote(drxtest::HostPath(home_.path()) + "/" + host_rel)), 0);
  home_.Put("long\\f.msb", "1");
  const std::string report = "DATAEMBED INTERNAL ERROR\nDRX-27302: slfDirOpen\nDRX-27303: " + rel + "\\*\n";
  for (const char *phase : {"-d", "-c"}) {
    RunResult r = Run({phase, "long", ".msb"});
    EXPECT_EQ(r.exit_code, 1u) << phase;
    EXPECT_EQ(Lf(r.out), report) << phase;
  }
  // The store of a library made before the directory came: refused, the
  // library as it was.
  home_.Put("lib.bin", EmptyArray(Vsnnum(), 1, 14));
  RunResult r = Run({"-s", "lib.bin", "long", ".msb"});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(Lf(r.out), report);
  EXPECT_EQ(drxtest::ReadFile(home_ / "lib.bin").value(), EmptyArray(Vsnnum(), 1, 14));
}

// A linked directory that leads to one the walk is in (itself, or a
// directory above it) is not walked again; one that leads elsewhere is.
TEST_F(DataembedTest, LinkThatLeadsBackUpIsNotWalkedAgain) {
  home_.Put("loop\\f.msb", "2");
  home_.Put("loop\\sub\\g.msb", "3");
  home_.Put("other\\h.msb", "4");
  struct Link {
    const char *at, *to;
  } links[] = {{"loop\\self", "."}, {"loop\\sub\\up", ".."}, {"loop\\sub\\top", "../.."}, {"loop\\away", "../other"}};
  for (const auto &l : links)
    ASSERT_EQ(drxtest::HostShell("ln -s " + std::string(l.to) + " " + drxtest::ShellQuote(drxtest::HostPath(home_ / l.at))), 0);
  RunResult r = Run({"-d", "loop", ".msb"});
  EXPECT_EQ(r.exit_code, 0u);
  // "top" leads to the home, which the walk is not in: walked, and in
  // it the loop again, which it is.
  EXPECT_EQ(Lf(r.out),
            "\nThe catalog has 6 entries.\n"
            "0         :1          loop\\away\\h.msb\n"
            "1         :1          loop\\f.msb\n"
            "2         :1          loop\\sub\\g.msb\n"
            "3         :10         loop\\sub\\top\\engine\\mesg\\a.msb\n"
            "4         :16         loop\\sub\\top\\engine\\mesg\\b.msb\n"
            "5         :1          loop\\sub\\top\\other\\h.msb\n");
  for (const auto &l : links) EXPECT_EQ(drxtest::HostShell("rm " + drxtest::ShellQuote(drxtest::HostPath(home_ / l.at))), 0);
}

bool PutWide(const std::wstring &path, const std::string &bytes) {
  drxtest::Handle h(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  if (!h.valid()) return false;
  DWORD put = 0;
  BOOL ok = WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
  return ok && put == bytes.size();
}

// The error stack of an entry whose name the listing could not give,
// as lines; the system's message text is not pinned.
void ExpectUnrepresentable(const std::vector<std::string> &lines, size_t at, const std::string &path) {
  ASSERT_GE(lines.size(), at + 4);
  EXPECT_EQ(lines[at], "DRX-27300: name outside the code page, 1113");
  EXPECT_EQ(lines[at + 1].rfind("DRX-27301: ", 0), 0u) << lines[at + 1];
  EXPECT_EQ(lines[at + 2], "DRX-27302: slfDirRead");
  EXPECT_EQ(lines[at + 3], "DRX-27303: " + path);
}

// Names the ANSI code page has no bytes for come back from the listing
// with "?" in them: such a directory or file is reported and passed
// over. (Walked, the name was a pattern that matched the directory
// itself, without end, until the stack ran out.)
TEST_F(DataembedTest, NamesOutsideTheCodePageAreReportedAndSkipped) {
  home_.Put("nls\\data\\a.nlb", "aa");
  const std::wstring data = common::WideFromAnsi(home_ / "nls\\data");
  ASSERT_TRUE(CreateDirectoryW((data + L"\\\u4e2d\u6587").c_str(), nullptr));
  ASSERT_TRUE(PutWide(data + L"\\\u4e2d\u6587\\b.nlb", "bbb"));
  ASSERT_TRUE(PutWide(data + L"\\\u65e5\u672c.nlb", "cccc"));
  const std::string catalog = "\nThe catalog has 1 entries.\n0         :2          nls\\data\\a.nlb\n";
  RunResult r = Run({"-d", "nls\\data", ".nlb"});
  EXPECT_EQ(r.exit_code, 0u);
  auto lines = drxtest::Lines(r.out);
  ExpectUnrepresentable(lines, 0, "nls\\data\\??");
  ExpectUnrepresentable(lines, 4, "nls\\data\\??.nlb");
  std::string out = Lf(r.out);
  EXPECT_EQ(out.substr(out.find('\n', out.find("DRX-27303: nls\\data\\??.nlb")) + 1), catalog) << out;
  // A wildcard token meets the file only.
  r = Run({"-d", "nls\\data\\*.nlb", ".nlb"});
  EXPECT_EQ(r.exit_code, 0u);
  lines = drxtest::Lines(r.out);
  ExpectUnrepresentable(lines, 0, "nls\\data\\??.nlb");
  out = Lf(r.out);
  EXPECT_EQ(out.substr(out.find('\n', out.find("DRX-27303: ")) + 1), catalog) << out;
  // The generated source follows the reports (which make its compile fail).
  r = Run({"-c", "nls\\data", ".nlb"});
  EXPECT_EQ(r.exit_code, 0u);
  lines = drxtest::Lines(r.out);
  ExpectUnrepresentable(lines, 0, "nls\\data\\??");
  EXPECT_NE(Lf(r.out).find("#define zpiei_NUMFILES   1\n"), std::string::npos) << r.out;
}

// dataembed started in the home with a command line of any characters
// (the test's own runs go through the ANSI calls); its exit code and
// what it printed on both streams.
struct WideRun {
  DWORD code = 0xDEAD;
  std::string out;
};
WideRun RunWide(const std::string &home, const std::wstring &args) {
  WideRun result;
  std::wstring cmd = L"\"" + common::WideFromAnsi(drxtest::Program("dataembed")) + L"\" " + args;
  std::string log = home + "\\wide.out";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  common::Handle out(CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
  if (!out.valid()) return result;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = nullptr;
  si.hStdOutput = si.hStdError = out.get();
  PROCESS_INFORMATION pi{};
  std::wstring dir = common::WideFromAnsi(home);
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &si, &pi)) return result;
  common::ProcessHandles started(pi);
  if (WaitForSingleObject(started.process.get(), 60000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(started.process.get(), &result.code);
  } else {
    TerminateProcess(started.process.get(), 0xDEAD);
  }
  out.reset();
  result.out = Lf(drxtest::ReadFile(log).value_or(""));
  return result;
}

// An argument with characters the ANSI code page cannot hold reaches the
// program with a "?" (a wildcard to the listing) or a look-alike letter
// in place of each: it would name other files than the ones meant, and
// is refused before anything is listed or written.
TEST_F(DataembedTest, ArgumentOutsideTheCodePageIsRefused) {
  const std::wstring data = common::WideFromAnsi(home_ / "nls\\data");
  home_.Put("nls\\data\\xy\\w.nlb", "wrong");
  home_.Put("nls\\data\\ab\\w.nlb", "wrong");
  for (const wchar_t *name : {L"\u4e2d\u6587", L"\u0101b"}) {
    ASSERT_TRUE(CreateDirectoryW((data + L"\\" + name).c_str(), nullptr));
    ASSERT_TRUE(PutWide(data + L"\\" + name + L"\\c.nlb", "c"));
  }
  struct {
    std::wstring args;
    const char *words;
  } cases[] = {
      {L"-d nls\\data\\\u4e2d\u6587 .nlb", "argv[2] holds characters outside the ANSI code page\n"},
      {L"-d nls\\data\\\u0101b .nlb", "argv[2] holds characters outside the ANSI code page\n"},
      {L"-c nls\\data .nl\u0101", "argv[3] holds characters outside the ANSI code page\n"},
      {L"-s z\u0101.dll nls\\data .nlb", "argv[2] holds characters outside the ANSI code page\n"},
  };
  for (const auto &c : cases) {
    WideRun r = RunWide(home_.path(), c.args);
    EXPECT_EQ(r.code, 2u) << r.out;
    EXPECT_EQ(r.out, c.words);
  }
  // Characters the code page holds pass.
  WideRun r = RunWide(home_.path(), L"-d nls\\data\\xy .nlb");
  EXPECT_EQ(r.code, 0u) << r.out;
  EXPECT_EQ(r.out, "\nThe catalog has 1 entries.\n0         :5          nls\\data\\xy\\w.nlb\n");
}

// A directory token with an extension list takes the files of those
// extensions only: the cut temporary file a killed calendar compiler
// left beside its calendars (x.nlb.tmp) is not one.
TEST_F(DataembedTest, DirectoryTokenTakesOnlyTheListedExtensions) {
  home_.Put("nls\\data\\a.nlb", "1");
  home_.Put("nls\\data\\B.NLB", "22");
  home_.Put("nls\\data\\c.nlb.tmp", "333");
  home_.Put("nls\\data\\d.nlbx", "4444");
  home_.Put("nls\\data\\e.msb", "55555");
  home_.Put("nls\\data\\nlb", "6");
  home_.Put("nls\\data\\sub.nlb\\f.txt", "7");
  home_.Put("nls\\data\\sub.nlb\\g.msb", "8");
  struct {
    const char *exts;
    const char *listing;
  } cases[] = {
      {".nlb", "\nThe catalog has 2 entries.\n"
               "0         :1          nls\\data\\a.nlb\n"
               "1         :2          nls\\data\\B.NLB\n"},
      {"nlb", "\nThe catalog has 2 entries.\n"
              "0         :1          nls\\data\\a.nlb\n"
              "1         :2          nls\\data\\B.NLB\n"},
      {" .msb  .nlb ", "\nThe catalog has 4 entries.\n"
                       "0         :1          nls\\data\\a.nlb\n"
                       "1         :2          nls\\data\\B.NLB\n"
                       "2         :5          nls\\data\\e.msb\n"
                       "3         :1          nls\\data\\sub.nlb\\g.msb\n"},
  };
  for (const auto &c : cases) {
    RunResult r = Run({"-d", "nls\\data", c.exts});
    EXPECT_EQ(r.exit_code, 0u) << c.exts;
    EXPECT_EQ(Lf(r.out), c.listing) << c.exts;
  }
}

TEST_F(DataembedTest, DirectoryTokensAndRepeats) {
  // A directory named without a wildcard lists what it holds, below it too.
  RunResult r = Run({"-d", "engine\\mesg"});
  EXPECT_EQ(Lf(r.out),
            "\nThe catalog has 3 entries.\n"
            "0         :10         engine\\mesg\\a.msb\n"
            "1         :3          engine\\mesg\\a.msbak\n"
            "2         :16         engine\\mesg\\b.msb\n");
  r = Run({"-d", "engine\\mesg\\*.msb engine\\mesg\\b.msb   engine\\mesg\\*.msb"});
  EXPECT_EQ(Lf(r.out),
            "\nThe catalog has 5 entries.\n"
            "0         :10         engine\\mesg\\a.msb\n"
            "1         :16         engine\\mesg\\b.msb\n"
            "2         :16         engine\\mesg\\b.msb\n"
            "3         :10         engine\\mesg\\a.msb\n"
            "4         :16         engine\\mesg\\b.msb\n");
  r = Run({"-d", "engine\\mesg\\*.none", ".none"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out), "\nThe catalog has 0 entries.\n");
  r = Run({"-d", " "});
  EXPECT_EQ(Lf(r.out), "\nThe catalog has 0 entries.\n");
}

// Slashes separate a token's parts as backslashes do (the usage text's
// own examples write them so): the files get the names the client asks
// for, with backslashes, and are read where they were listed, not from
// a file of the same name in the current directory.
TEST_F(DataembedTest, SlashesInATokenSeparateItsParts) {
  home_.Put("a.msb", "decoy");
  home_.Put("engine\\mesg\\sub\\c.msb", "c");
  RunResult r = Run({"-d", "engine/mesg/*.msb engine/mesg", ".msb"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out),
            "\nThe catalog has 5 entries.\n"
            "0         :10         engine\\mesg\\a.msb\n"
            "1         :16         engine\\mesg\\b.msb\n"
            "2         :10         engine\\mesg\\a.msb\n"
            "3         :16         engine\\mesg\\b.msb\n"
            "4         :1          engine\\mesg\\sub\\c.msb\n");
  r = Run({"-c", "engine/mesg/*.msb", ".msb"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
  EXPECT_NE(Lf(r.out).find("#define zpiei_NUMFILES   2\n"), std::string::npos) << r.out;
}

// A directory token written with a closing separator names its files as
// the same token without it does.
TEST_F(DataembedTest, ClosingSeparatorOfADirectoryTokenIsNotRepeated) {
  for (const char *token : {"engine\\mesg", "engine\\mesg\\", "engine/mesg/"}) {
    RunResult r = Run({"-d", token, ".msb"});
    EXPECT_EQ(r.exit_code, 0u) << token;
    EXPECT_EQ(Lf(r.out),
              "\nThe catalog has 2 entries.\n"
              "0         :10         engine\\mesg\\a.msb\n"
              "1         :16         engine\\mesg\\b.msb\n")
        << token;
  }
}

TEST_F(DataembedTest, MissingDirectoryPrintsTheErrorStackAndGoesOn) {
  RunResult r = Run({"-d", "nosuch\\*.msb engine\\mesg\\b.msb"});
  EXPECT_EQ(r.exit_code, 0u);
  auto lines = drxtest::Lines(r.out);
  ASSERT_GE(lines.size(), 7u) << r.out;
  EXPECT_EQ(lines[0], "DRX-27300: FindFirstFile failed, 3");
  EXPECT_EQ(lines[1].rfind("DRX-27301: ", 0), 0u);
  EXPECT_GT(lines[1].size(), 11u);
  EXPECT_EQ(lines[2], "DRX-27302: slfDirOpen");
  EXPECT_EQ(lines[3], "DRX-27303: nosuch\\*.msb");
  EXPECT_EQ(lines[5], "The catalog has 1 entries.");
  EXPECT_EQ(lines[6], "0         :16         engine\\mesg\\b.msb");
}

TEST_F(DataembedTest, AtMost4096Files) {
  for (int i = 0; i < 4096; i++) {
    std::string dir = home_ / "many";
    if (i == 0) drxtest::MakeDirs(dir);
    drxtest::Handle h(CreateFileA((dir + "\\f" + std::to_string(i) + ".msb").c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, 0, nullptr));
    ASSERT_TRUE(h.valid());
  }
  RunResult r = Run({"-d", "many\\*.msb"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(drxtest::Lines(r.out)[1], "The catalog has 4096 entries.");
  r = Run({"-d", "many\\*.msb engine\\mesg\\a.msb"});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(Lf(r.out), "Error: Number of files exceeds the maximum of 4096\n");
}

// ------------------------------------------------------------- create

const char kHeader[] =
    "\n/* NOTE: THIS IS A GENERATED FILE.  DO NOT MODIFY                       */\n\n\n"
    "#ifndef DRXSTDLIB\n#include <stdlib.h>\n#endif\n\n"
    "#ifndef DRXSTRING\n#include <string.h>\n#endif\n\n"
    "#ifndef DRXASSERT\n#include <assert.h>\n#endif\n\n"
    "#ifndef ZPI_DROVIX\n#include <zpi.h>\n#endif\n\n\n"
    "#define DATAEMBED_PATTERN_0  0X97C6DEDD\n"
    "#define DATAEMBED_PATTERN_1  0XAEE8D7AC\n"
    "#define DATAEMBED_PATTERN_2  0XEDA80000\n"
    "#define DATAEMBED_PATTERN_3  0X000001\n"
    "#define DATAEMBED_PATTERN {DATAEMBED_PATTERN_0,DATAEMBED_PATTERN_1,DATAEMBED_PATTERN_2,DATAEMBED_PATTERN_3}\n"
    "#define DATAEMBED_PATLEN   16\n";

TEST_F(DataembedTest, GeneratedSourceHeaderAndSizes) {
  RunResult r = Run({"-c", "engine\\mesg\\*.msb drxcore\\zoneinfo\\*.dat", ".msb .dat"});
  EXPECT_EQ(r.exit_code, 0u);
  std::string out = Lf(r.out);
  EXPECT_EQ(out.substr(0, strlen(kHeader)), kHeader);
  std::string defs = "#define zpiei_VSNNUM   " + std::to_string(Vsnnum()) +
                     "\n#define zpiei_NUMFILES   4\n#define zpiei_ARRSIZE    72    /* totalBytes = 288 */\n\n"
                     "#define DATAEMBED_ARR_HDR  16\n\n\n";
  EXPECT_EQ(out.substr(strlen(kHeader), defs.size()), defs);
  EXPECT_NE(out.find("static const lfvDCtx zpieidctx = {(drxtext *)\"tzsmall.dat\", (drxtext *)\"tzlarge.dat\"};\n"),
            std::string::npos);
  EXPECT_EQ(r.err, "");

  struct {
    std::vector<std::pair<std::string, size_t>> files;
    const char *line;
  } cases[] = {
      {{}, "#define zpiei_ARRSIZE    8    /* totalBytes = 32 */"},
      {{{"s\\a.b", 10}, {"s\\bc.b", 16}}, "#define zpiei_ARRSIZE    28    /* totalBytes = 112 */"},
      {{{"s\\ab.d", 0}}, "#define zpiei_ARRSIZE    14    /* totalBytes = 56 */"},
      {{{"s\\abcd.e", 9}}, "#define zpiei_ARRSIZE    20    /* totalBytes = 80 */"},
  };
  int n = 0;
  for (const auto &c : cases) {
    std::string dir = "s" + std::to_string(n++);
    std::string list = dir + "\\*.none";
    for (const auto &f : c.files) {
      std::string rel = dir + f.first.substr(1);
      home_.Put(rel, std::string(f.second, 'x'));
    }
    if (!c.files.empty()) list = dir + "\\*." + c.files[0].first.substr(c.files[0].first.rfind('.') + 1);
    r = Run({"-c", list, ".x", "zpiei"});
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_NE(Lf(r.out).find(std::string(c.line) + "\n"), std::string::npos) << c.line << "\n" << r.out;
  }
}

// The generated source compiles without a warning under the compilers
// the product's build uses for this target: the cross gcc and clang.
TEST_F(DataembedTest, GeneratedSourceCompilesWithoutWarnings) {
  RunResult r = Run({"-c", "engine\\mesg\\*.msb drxcore\\zoneinfo\\*.dat", ".msb .dat"});
  ASSERT_EQ(r.exit_code, 0u);
  std::string src = drxtest::HostPath(home_.Put("zpiei.c", r.out));
  std::string flags = std::string(" -std=gnu17 -fsyntax-only -Wall -Werror -I") + DRX_ZPI_INCLUDE + " -I" +
                      DRX_TYPES_INCLUDE + " " + src;
  std::string log = src + ".log";
  EXPECT_EQ(drxtest::HostShell(std::string(DRX_CC) + flags + " > " + log + " 2>&1", 120000), 0)
      << drxtest::ReadFile(home_ / "zpiei.c.log").value_or("");
  if (drxtest::HostShell("command -v clang > /dev/null") != 0) GTEST_SKIP() << "no clang on this host";
  EXPECT_EQ(drxtest::HostShell("clang --target=x86_64-w64-mingw32" + flags + " > " + log + " 2>&1", 120000), 0)
      << drxtest::ReadFile(home_ / "zpiei.c.log").value_or("");
}

TEST_F(DataembedTest, CreateRefusals) {
  RunResult r = Run({"-c", "engine\\mesg\\*.msb", ".msb", "bad-prefix"});
  EXPECT_NE(r.exit_code, 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Lf(r.err), "isCIdentifier(argv[4])\n");
  r = Run({"-c", "engine\\mesg\\*.msb", ".msb", "x\"y"});
  EXPECT_NE(r.exit_code, 0u);
  // The time-zone files come from the home, which must be set.
  r = Run({"-c", "engine\\mesg\\*.msb"}, {{"DROVIX_HOME", std::nullopt}});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(Lf(r.out), "Error: Cannot get path and size of the 1 timezone file\n");
  // A time-zone file outside the home has no name relative to it.
  ScratchDir other("deother");
  std::string tz = other.Put("tz.dat", "1");
  r = Run({"-c", "engine\\mesg\\*.msb"}, {{"DRX_TZFILE", tz}});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(Lf(r.out), "Error: Cannot get path and size of the 1 timezone file\n");
  // Nor does one when the home is given with a trailing separator: it still is.
  r = Run({"-d", "drxcore\\zoneinfo"}, {{"DROVIX_HOME", home_.path() + "\\"}});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_NE(r.out.find("drxcore\\zoneinfo\\tzsmall.dat"), std::string::npos);
  // A token without wildcard that names nothing reports itself, and
  // nothing is selected: an empty array.
  r = Run({"-c", "missing.msb"});
  EXPECT_EQ(r.exit_code, 0u);
  auto lines = drxtest::Lines(r.out);
  ASSERT_GE(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[0], "DRX-27300: FindFirstFile failed, 2");
  EXPECT_EQ(lines[1].rfind("DRX-27301: ", 0), 0u);
  EXPECT_EQ(lines[2], "DRX-27302: slfDirOpen");
  EXPECT_EQ(lines[3], "DRX-27303: missing.msb");
  std::string out = Lf(r.out);
  size_t source = out.find(kHeader);
  EXPECT_EQ(source, out.find('\n', out.find("DRX-27303: missing.msb")) + 1);
  EXPECT_NE(out.find("#define zpiei_NUMFILES   0\n#define zpiei_ARRSIZE    8    /* totalBytes = 32 */\n", source),
            std::string::npos);
}

// A time-zone file named in DRX_TZFILE that cannot be used -- missing, or
// named by a path too long to open -- is an error in every phase; the
// default file never stands in for it unnoticed.
TEST_F(DataembedTest, TimeZoneFileNamedButUnusableIsAnError) {
  const std::string zoneinfo = home_ / "drxcore\\zoneinfo";
  const std::string too_long = zoneinfo + "\\" + std::string(300 - zoneinfo.size(), 'x') + ".dat";
  for (const std::string &tz : {zoneinfo + "\\nosuch.dat", std::string("nosuch.dat"), too_long}) {
    for (const char *mode : {"-c", "-d"}) {
      RunResult r = Run({mode, "drxcore\\zoneinfo"}, {{"DRX_TZFILE", tz}});
      EXPECT_EQ(r.exit_code, 1u) << mode << " " << tz.size();
      EXPECT_EQ(Lf(r.out), "Error: Cannot get path and size of the 1 timezone file\n") << mode << " " << tz.size();
    }
    RunResult r = Run({"-t"}, {{"DRX_TZFILE", tz}});
    EXPECT_EQ(r.exit_code, 0xFFFFFFFFu) << tz.size();
    EXPECT_EQ(Lf(r.out).find("Small timezone file"), std::string::npos) << r.out;
    EXPECT_NE(Lf(r.out).find("Make sure to specify a fully qualified and valid Drovix time zone file.\n"),
              std::string::npos) << r.out;
  }
}

// The sums of the array's layout are taken in 64 bits: files that together
// need more than one array can address are refused, not wrapped around.
TEST_F(DataembedTest, LayoutOverflowIsRefused) {
  for (auto [name, size] : {std::pair<const char *, LONGLONG>{"big\\one.dat", 0x80000000LL}, {"big\\two.dat", 0x80000000LL}}) {
    drxtest::MakeDirs(home_ / "big");
    drxtest::Handle h(CreateFileA((home_ / name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(h.valid());
    LARGE_INTEGER at;
    at.QuadPart = size;
    ASSERT_TRUE(SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(h.get()));  // sparse: no blocks
  }
  RunResult r = Run({"-c", "big\\*.dat", ".dat"});
  EXPECT_EQ(r.exit_code, 1u);
  // 32 + 2 records + 2 names of 12 bytes + contents of 4 GiB together.
  EXPECT_EQ(Lf(r.out), "Error: The files need " + std::to_string(32 + 32 + 24 + 0x100000000ULL) +
                           " bytes, more than one data library can hold\n");
}

// The source states the array's bytes and the store phase its sizes as
// signed 32-bit numbers: an array past the largest multiple of 8 they
// carry is refused, not stated as a negative size.
TEST_F(DataembedTest, ArrayPastSigned32BitsIsRefused) {
  const uint64_t kFixed = 32 + 16 + 16;  // header, one record, the name "big\one.dat"
  struct {
    uint64_t size;
    bool refused;
  } cases[] = {
      {0x7FFFFFF8 - kFixed, false},
      {0x7FFFFFF8 - kFixed + 1, true},  // padded to 8: 0x80000000
      {0x80000000, true},
      {0xC0000000, true},
  };
  drxtest::MakeDirs(home_ / "big");
  for (const auto &c : cases) {
    drxtest::Handle h(
        CreateFileA((home_ / "big\\one.dat").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(h.valid());
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(c.size);
    ASSERT_TRUE(SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(h.get()));  // sparse: no blocks
    h.reset();
    RunResult r = Run({"-c", "big\\*.dat", ".dat"});
    uint64_t total = kFixed + ((c.size + 7) & ~7ULL);
    if (c.refused) {
      EXPECT_EQ(r.exit_code, 1u) << c.size;
      EXPECT_EQ(Lf(r.out), "Error: The files need " + std::to_string(total) +
                               " bytes, more than one data library can hold\n")
          << c.size;
    } else {
      EXPECT_EQ(r.exit_code, 0u) << c.size;
      EXPECT_NE(Lf(r.out).find("#define zpiei_ARRSIZE    " + std::to_string(total / 4) +
                               "    /* totalBytes = " + std::to_string(total) + " */\n"),
                std::string::npos)
          << c.size;
    }
  }
}

TEST_F(DataembedTest, FileAndHeapFailures) {
  struct {
    std::vector<std::string> args;
    const char *fail;
    const char *first_line;
  } cases[] = {
      {{"-c", "engine\\mesg\\*.msb"}, "SlfFopen", "Error: Cannot open file engine\\mesg\\a.msb"},
      {{"-c", "engine\\mesg\\*.msb"}, "SlfFseekn:2", "Error: Cannot seek to the end of file engine\\mesg\\b.msb"},
      {{"-c", "engine\\mesg\\*.msb"}, "SlfFtelln", "Error: Cannot seek to the end of file engine\\mesg\\a.msb"},
      {{"-c", "engine\\mesg\\*.msb"}, "ss_mem_alc", "Error: SlmMalloc failed in dataembedCreates"},
      {{"-d", "engine\\mesg\\*.msb"}, "ss_mem_alc", "Error: SlmMalloc failed in dataembedDirectory"},
      // The catalog, the walk's two path buffers, then one name each.
      {{"-d", "engine\\mesg\\*.msb"}, "ss_mem_alc:2", "Error: SlmMalloc failed in dataembedWalkPath"},
      {{"-d", "engine\\mesg\\*.msb"}, "ss_mem_alc:3", "Error: SlmMalloc failed in dataembedWalkPath"},
      {{"-d", "engine\\mesg\\*.msb"}, "ss_mem_alc:5",
       "Error: SlmMalloc failed in dataembedFilterFile for file name engine\\mesg\\b.msb"},
      {{"-s", "lib.bin", "engine\\mesg\\*.msb"}, "ss_mem_alc", "Error: SlmMalloc failed in dataembedStore"},
  };
  for (const auto &c : cases) {
    RunResult r = Run(c.args, {{"DRX_STANDIN_FAIL", c.fail}});
    EXPECT_EQ(r.exit_code, 1u) << c.fail;
    auto lines = drxtest::Lines(r.out);
    ASSERT_FALSE(lines.empty()) << c.fail;
    EXPECT_EQ(lines[0], c.first_line) << c.fail;
  }
}

// ------------------------------------------------------------- store

// The store phase's refusals when the library does not hold what the
// create phase reserved, as the program words them.
std::string SpaceRefusal(uint64_t reserved, uint64_t storing) {
  return "Error: Insufficient space to store data: reserved: " + std::to_string(reserved) +
         " storing: " + std::to_string(storing) +
         " phase(dataembed -c) do not match the ones in final store phase (dataembed -s). Please rerun "
         "\"gmake -r clean_zpiei and gmake -r libzpiei\".\nIf problem persists make sure that the files are "
         "accessible in both phases by listing them from each directory specifed in dataembed.\n";
}

std::string CountRefusal(uint64_t reserved, uint64_t storing) {
  return "Error: Number of files computed during create phase does not match the one in store phase: reserved: " +
         std::to_string(reserved) + " storing: " + std::to_string(storing) +
         "\nThis is a problem where number of files accessible during create phase(dataembed -c) do not match the "
         "ones in final store phase (dataembed -s). Please rerun gmake -r clean_zpiei and gmake -r libzpiei\nIf "
         "problem persists make sure that the files are accessible in both phases by listing them from each "
         "directory specifed in dataembed.\n";
}

// The whole cycle: create, compile, store, then the lookups at run time.
TEST_F(DataembedTest, CreateCompileStoreAndLookUp) {
  home_.Put("engine\\mesg\\XA.msb", "upper");
  home_.Put("engine\\mesg\\x_y.msb", "under");
  const char *dirs = "engine\\mesg\\*.msb drxcore\\zoneinfo\\*.dat";
  std::string dll = Build(dirs, ".msb .dat");
  RunResult r = Run({"-s", "zpiei.dll", dirs, ".msb .dat"});
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_EQ(Lf(r.out),
            "\"drxcore\\zoneinfo\\tzlarge.dat\", size = 40\n"
            "\"drxcore\\zoneinfo\\tzsmall.dat\", size = 24\n"
            "\"engine\\mesg\\a.msb\", size = 10\n"
            "\"engine\\mesg\\b.msb\", size = 16\n"
            "\"engine\\mesg\\x_y.msb\", size = 5\n"
            "\"engine\\mesg\\XA.msb\", size = 5\n"
            "totalBytes = 376, arrSize = 94 File=6\n"
            "totalBytes rsvd = 376, arrSize rsvd =94, Files rsvd = 6\n");
  EXPECT_EQ(r.err, "");

  common::Library lib(LoadLibraryA(dll.c_str()));
  ASSERT_TRUE(lib.valid()) << GetLastError();
  auto init = Function<sword (*)(dvoid *, dvoid *, ub4, sword, dvoid **)>(lib.get(), "zpieiInit");
  auto count = Function<ub4 (*)(void)>(lib.get(), "zpieiGetNumFiles");
  auto name = Function<const drxtext *(*)(ub4)>(lib.get(), "zpieiGetFileName");
  ASSERT_TRUE(init && count && name);
  ASSERT_EQ(init(nullptr, nullptr, 0, 0, nullptr), 0);
  EXPECT_EQ(count(), 6u);
  EXPECT_STREQ(reinterpret_cast<const char *>(name(0)), "drxcore\\zoneinfo\\tzlarge.dat");
  EXPECT_STREQ(reinterpret_cast<const char *>(name(5)), "engine\\mesg\\XA.msb");
  EXPECT_EQ(name(6), nullptr);
  struct {
    const char *name;
    std::string bytes;
  } files[] = {
      {"ENGINE\\MESG\\A.MSB", "0123456789"}, {"engine\\mesg\\b.msb", "ABCDEFGHIJKLMNOP"},
      {"engine\\MESG\\xa.msb", "upper"},     {"Engine\\Mesg\\X_Y.MSB", "under"},
      {"drxcore\\zoneinfo\\TZSMALL.DAT", drxtest::ReadFile(home_ / "drxcore\\zoneinfo\\tzsmall.dat").value()},
      {"drxcore\\zoneinfo\\tzlarge.dat", drxtest::ReadFile(home_ / "drxcore\\zoneinfo\\tzlarge.dat").value()},
  };
  for (const auto &f : files) {
    ub4 size = 0;
    const ub1 *p = ZPIVfsGetFile(f.name, &size);
    ASSERT_NE(p, nullptr) << f.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(p), size), f.bytes) << f.name;
  }
  // Asked with a size, the lookup gives the time-zone descriptor, even
  // for a stored name, and leaves the size alone.
  auto lookup = Function<const ub1 *(*)(drxtext *, ub4 *)>(lib.get(), "zpieiGetFileBuffer");
  ASSERT_TRUE(lookup);
  char stored_name[] = "engine\\mesg\\a.msb";
  ub4 asked = 1;
  auto *desc = reinterpret_cast<const drxtext *const *>(lookup(reinterpret_cast<drxtext *>(stored_name), &asked));
  ASSERT_EQ(static_cast<const void *>(desc), ZPIVfsGetTZNames());  // not the file's bytes
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(desc[0]), "tzsmall.dat");
  EXPECT_STREQ(reinterpret_cast<const char *>(desc[1]), "tzlarge.dat");
  EXPECT_EQ(asked, 1u);
  asked = 0;
  const ub1 *bytes = lookup(reinterpret_cast<drxtext *>(stored_name), &asked);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(bytes), asked), "0123456789");
  ub4 size = 0;
  EXPECT_EQ(ZPIVfsGetFile("engine\\mesg\\nosuch.msb", &size), nullptr);
  EXPECT_EQ(ZPIVfsGetFile("engine\\mesg\\a.msbak", &size), nullptr);
  auto *tz = static_cast<const drxtext *const *>(ZPIVfsGetTZNames());
  ASSERT_NE(tz, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char *>(tz[0]), "tzsmall.dat");
  EXPECT_STREQ(reinterpret_cast<const char *>(tz[1]), "tzlarge.dat");
  // The store version word, beside the create version.
  auto buffer = drxtest::ReadFile(dll).value();
  size_t at = buffer.find(kMarker);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(buffer.substr(at + 16, 8), Le32(Vsnnum()) + Le32(Vsnnum()));
  lib.reset();

  // One more file than the library was made for: refused, library unchanged.
  home_.Put("engine\\mesg\\c.msb", "c");
  r = Run({"-s", "zpiei.dll", dirs, ".msb .dat"});
  EXPECT_EQ(r.exit_code, 1u);
  const std::string mismatch = CountRefusal(6, 7);
  EXPECT_EQ(Lf(r.out), mismatch);
  EXPECT_EQ(Lf(r.err), mismatch);
  EXPECT_EQ(drxtest::ReadFile(dll).value(), buffer);
}

// Every one of the names looked up through the client library's file
// layer (a library loaded and initialised); the names it could not find.
std::vector<std::string> Unfound(const std::map<std::string, std::string> &files) {
  std::vector<std::string> unfound;
  for (const auto &f : files) {
    ub4 size = 0;
    const ub1 *p = ZPIVfsGetFile(f.first.c_str(), &size);
    if (p == nullptr || std::string(reinterpret_cast<const char *>(p), size) != f.second) unfound.push_back(f.first);
  }
  return unfound;
}

// Names with bytes of 0x80 and above, and ASCII names around them, all
// found under the locale the loading program set (in which the
// runtime's own case-insensitive comparison folds other letters and
// compares bytes as signed).
TEST_F(DataembedTest, LookupFindsEveryStoredNameUnderTheLoadersLocale) {
  std::map<std::string, std::string> files;  // name -> bytes
  std::vector<std::string> names = {"\xE9t\xE9.msb", "\xC9t\xE9" "2.msb", "Zeta10.msb", "zeta9.msb", "_u.msb",
                                    "[b.msb", "~t.msb", "\x80" "euro.msb", "\xFFy.msb", "\xC0" "a.msb",
                                    "\xE0" "b.msb", "a.msb", "B.msb", "\xA0nb.msb", "\xDF" "s.msb", "\xD7x.msb",
                                    "\x9F" "z.msb", "\xF7" "d.msb"};
  for (int i = 0; i < 40; i++) names.push_back("f" + std::to_string(i) + ".msb");
  for (size_t i = 0; i < names.size(); i++) {
    std::string rel = "m\\" + names[i];
    files[rel] = "file " + std::to_string(i);
    home_.Put(rel, files[rel]);
  }
  RunResult listed = Run({"-d", "m\\*.msb", ".msb"});
  ASSERT_NE(listed.out.find("The catalog has " + std::to_string(names.size()) + " entries."), std::string::npos)
      << listed.out;
  std::string dll = Build("m\\*.msb", ".msb");
  RunResult r = Run({"-s", "zpiei.dll", "m\\*.msb", ".msb"});
  ASSERT_EQ(r.exit_code, 0u) << r.out;
  ASSERT_NE(setlocale(LC_ALL, ""), nullptr);
  common::Library lib(LoadLibraryA(dll.c_str()));
  ASSERT_TRUE(lib.valid()) << GetLastError();
  auto init = Function<sword (*)(dvoid *, dvoid *, ub4, sword, dvoid **)>(lib.get(), "zpieiInit");
  auto name = Function<const drxtext *(*)(ub4)>(lib.get(), "zpieiGetFileName");
  ASSERT_TRUE(init && name);
  ASSERT_EQ(init(nullptr, nullptr, 0, 0, nullptr), 0);
  // Every stored name, as stored and in ASCII upper case.
  std::map<std::string, std::string> upper;
  for (ub4 i = 0; i < names.size(); i++) {
    const char *stored = reinterpret_cast<const char *>(name(i));
    ASSERT_NE(stored, nullptr) << i;
    ASSERT_EQ(files.count(stored), 1u) << stored;
    std::string u = stored;
    for (char &c : u)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    upper[u] = files[stored];
  }
  EXPECT_EQ(Unfound(files), std::vector<std::string>{});
  EXPECT_EQ(Unfound(upper), std::vector<std::string>{});
  ub4 size = 0;
  EXPECT_EQ(ZPIVfsGetFile("m\\\xC9t\xE9.msb", &size), nullptr);  // only ASCII letters fold
  setlocale(LC_ALL, "C");
  lib.reset();
}

// dataembed started with its standard output into a pipe that the test
// reads only as far as it wants: once the pipe is full, the program
// waits in its next write.
struct PipedRun {
  drxtest::Handle process, out;

  bool Start(const std::string &home, const std::vector<std::string> &args) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE rd = nullptr, wr = nullptr;
    if (!CreatePipe(&rd, &wr, &sa, 0)) return false;
    out.reset(rd);
    drxtest::Handle child_out(wr);
    SetHandleInformation(rd, HANDLE_FLAG_INHERIT, 0);
    drxtest::Handle in(
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr));
    RunSpec run;
    run.program = drxtest::Program("dataembed");
    run.args = args;
    std::string cmd = drxtest::CommandLine(run);
    std::string env = drxtest::EnvironmentBlock({{"DROVIX_HOME", home}});
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in.get();
    si.hStdOutput = child_out.get();
    si.hStdError = child_out.get();
    PROCESS_INFORMATION pi{};
    if (!drxtest::StartProcess(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, &env[0], home.c_str(), &si, &pi))
      return false;
    common::ProcessHandles started(pi);
    process = std::move(started.process);
    return true;
  }

  // Reads what comes until the program has ended; false when it still
  // runs after ms (it is ended then).
  bool DrainUntilEnd(DWORD ms, std::string *seen) {
    char buf[4096];
    for (DWORD waited = 0;; waited += 20) {
      bool ended = WaitForSingleObject(process.get(), 20) == WAIT_OBJECT_0;
      for (DWORD avail = 0; PeekNamedPipe(out.get(), nullptr, 0, nullptr, &avail, nullptr) && avail > 0;) {
        DWORD got = 0;
        if (!::ReadFile(out.get(), buf, sizeof buf, &got, nullptr) || got == 0) break;
        seen->append(buf, got);
      }
      if (ended) return true;
      if (waited >= ms) {
        TerminateProcess(process.get(), 0xDEAD);
        return false;
      }
    }
  }

  // Reads until the output holds count lines that start with prefix.
  bool ReadLines(const std::string &prefix, size_t count, std::string *seen) {
    size_t found = 0, pos = 0;
    char buf[4096];
    for (;;) {
      for (size_t nl; (nl = seen->find('\n', pos)) != std::string::npos; pos = nl + 1)
        if (seen->compare(pos, prefix.size(), prefix) == 0 && ++found == count) return true;
      DWORD got = 0;
      if (!::ReadFile(out.get(), buf, sizeof buf, &got, nullptr) || got == 0) return false;
      seen->append(buf, got);
    }
  }
};

// Files with long names in one directory, each of 16 bytes "<state>:<i>:xxxxx".
struct ManyFiles {
  static const int kFiles = 2500;
  std::string dir = "k\\" + std::string(90, 'n');
  std::string token = dir + "\\*.msb";
  static std::string Content(const char *state, int i) {
    char buf[32];
    snprintf(buf, sizeof buf, "%s:%05d:xxxxx", state, i);
    return buf;
  }
  std::string Name(int i) const { return dir + "\\f" + std::to_string(i) + ".msb"; }
  void Put(const ScratchDir &home, const char *state) const {
    for (int i = 0; i < kFiles; i++) home.Put(Name(i), Content(state, i));
  }
};

TEST_F(DataembedTest, KilledStoreLeavesALibraryThatRefusesToLoad) {
  // The output of the store's copies is far more than the pipe holds.
  ManyFiles many;
  many.Put(home_, "old");
  std::string dll = Build(many.token, ".msb");
  RunResult r = Run({"-s", "zpiei.dll", many.token, ".msb"});
  ASSERT_EQ(r.exit_code, 0u) << r.out.substr(0, 2000);
  many.Put(home_, "new");

  // The store again, ended when it has copied a few files.
  PipedRun run;
  ASSERT_TRUE(run.Start(home_.path(), {"-s", "zpiei.dll", many.token, ".msb"}));
  std::string seen;
  ASSERT_TRUE(run.ReadLines("\"" + many.dir, 20, &seen)) << seen.substr(0, 2000);
  ASSERT_TRUE(TerminateProcess(run.process.get(), 9));
  ASSERT_EQ(WaitForSingleObject(run.process.get(), 30000), WAIT_OBJECT_0);

  // Half way: some files new, the rest old, the store version cleared.
  std::string bytes = drxtest::ReadFile(dll).value();
  size_t at = bytes.find(kMarker);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(bytes.substr(at + 20, 4), Le32(0));
  size_t fresh = 0, stale = 0;
  for (size_t p = bytes.find("new:"); p != std::string::npos; p = bytes.find("new:", p + 1)) fresh++;
  for (size_t p = bytes.find("old:"); p != std::string::npos; p = bytes.find("old:", p + 1)) stale++;
  EXPECT_GE(fresh, 20u);
  EXPECT_GT(stale, 0u);
  EXPECT_EQ(fresh + stale, static_cast<size_t>(ManyFiles::kFiles));

  // Built at -O2, the library refuses to start.
  common::Library lib(LoadLibraryA(dll.c_str()));
  ASSERT_TRUE(lib.valid()) << GetLastError();
  auto init = Function<sword (*)(dvoid *, dvoid *, ub4, sword, dvoid **)>(lib.get(), "zpieiInit");
  ASSERT_TRUE(init);
  EXPECT_EQ(init(nullptr, nullptr, 0, 0, nullptr), ZPI_ERROR);
  // Nor does it hand out names or bytes when asked directly.
  auto name = Function<const drxtext *(*)(ub4)>(lib.get(), "zpieiGetFileName");
  auto lookup = Function<const ub1 *(*)(drxtext *, ub4 *)>(lib.get(), "zpieiGetFileBuffer");
  ASSERT_TRUE(name && lookup);
  EXPECT_EQ(name(0), nullptr);
  std::string first = many.Name(0);
  ub4 size = 0;
  EXPECT_EQ(lookup(reinterpret_cast<drxtext *>(&first[0]), &size), nullptr);
  lib.reset();

  // The next store copes with what is left.
  r = Run({"-s", "zpiei.dll", many.token, ".msb"});
  ASSERT_EQ(r.exit_code, 0u) << r.out.substr(0, 2000);
  lib.reset(LoadLibraryA(dll.c_str()));
  ASSERT_TRUE(lib.valid());
  init = Function<sword (*)(dvoid *, dvoid *, ub4, sword, dvoid **)>(lib.get(), "zpieiInit");
  ASSERT_EQ(init(nullptr, nullptr, 0, 0, nullptr), 0);
  std::map<std::string, std::string> files;
  for (int i = 0; i < ManyFiles::kFiles; i++) files[many.Name(i)] = ManyFiles::Content("new", i);
  EXPECT_EQ(Unfound(files), std::vector<std::string>{});
  lib.reset();
}

// A phase that ends in a fault has not completed: whatever the fault,
// the exit code says so (a Windows caller once saw 0).
TEST_F(DataembedTest, FaultNeverEndsAPhaseWithExitZero) {
  ManyFiles many;
  many.Put(home_, "old");
  PipedRun run;
  ASSERT_TRUE(run.Start(home_.path(), {"-d", many.token, ".msb"}));
  std::string seen;
  ASSERT_TRUE(run.ReadLines("0 ", 1, &seen)) << seen.substr(0, 2000);
  // A thread that runs into an address nothing is mapped at.
  drxtest::Handle thread(CreateRemoteThread(run.process.get(), nullptr, 0,
                                            reinterpret_cast<LPTHREAD_START_ROUTINE>(16), nullptr, 0, nullptr));
  ASSERT_TRUE(thread.valid()) << GetLastError();
  thread.reset();
  // Drained, the output lets the program go on to its end if it can.
  ASSERT_TRUE(run.DrainUntilEnd(60000, &seen)) << "still running";
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(run.process.get(), &code));
  EXPECT_EQ(code, 1u);
  EXPECT_NE(seen.find("Error: dataembed stopped by exception 0xC0000005"), std::string::npos) << seen.substr(seen.size() - std::min<size_t>(seen.size(), 500));
}

// A library file made by hand: bytes, the array at a chosen offset, bytes.
class StoreTest : public DataembedTest {
 protected:
  void SetUp() override {
    DataembedTest::SetUp();
    home_.Put("s\\a.b", "0123456789");
    home_.Put("s\\bc.b", "ABCDEFGHIJKLMNOP");
  }
  // The stored array for s\a.b and s\bc.b.
  std::string Stored() {
    uint32_t v = Vsnnum();
    std::string a = kMarker + Le32(v) + Le32(v) + Le32(2) + Le32(28);
    a += Le32(48) + Le32(32) + Le32(10) + Le32(0) + Le32(64) + Le32(38) + Le32(16) + Le32(0);
    a += std::string("s\\a.b\0s\\bc.b\0\0\0\0\0", 16);
    a += std::string("0123456789\0\0\0\0\0\0", 16) + "ABCDEFGHIJKLMNOP";
    return a;
  }
  RunResult Store(const std::string &lib) { return Run({"-s", lib, "s\\*.b", ".b"}); }
};

TEST_F(StoreTest, MarkerAtAnyOffsetIsStoredByteExact) {
  for (size_t offset : {0, 8, 2032, 2040, 2041, 2046, 2047, 2048, 4090}) {
    std::string before = Random(offset, static_cast<unsigned>(offset)), after = Random(300, 7);
    home_.Put("lib.bin", before + EmptyArray(Vsnnum(), 2, 28) + after);
    RunResult r = Store("lib.bin");
    EXPECT_EQ(r.exit_code, 0u) << offset << r.out;
    EXPECT_EQ(Lf(r.out),
              "\"s\\a.b\", size = 10\n\"s\\bc.b\", size = 16\n"
              "totalBytes = 112, arrSize = 28 File=2\n"
              "totalBytes rsvd = 112, arrSize rsvd =28, Files rsvd = 2\n");
    EXPECT_EQ(drxtest::ReadFile(home_ / "lib.bin").value(), before + Stored() + after) << offset;
  }
}

TEST_F(StoreTest, FirstOfTwoMarkersAndWholeChunks) {
  std::string second = EmptyArray(Vsnnum(), 2, 28);
  home_.Put("lib.bin", Random(100, 3) + EmptyArray(Vsnnum(), 2, 28) + Random(5000, 4) + second);
  ASSERT_EQ(Store("lib.bin").exit_code, 0u);
  std::string got = drxtest::ReadFile(home_ / "lib.bin").value();
  EXPECT_EQ(got.substr(100, 112), Stored());
  EXPECT_EQ(got.substr(got.size() - 112), second);

  // Contents around the copy's block of 256 KiB, and of exactly two
  // blocks, are copied whole.
  const size_t kBlock = 256 * 1024;
  for (size_t n : {kBlock - 1, kBlock, kBlock + 1, 2 * kBlock}) {
    std::string big = Random(n, static_cast<unsigned>(n));
    home_.Put("s\\bc.b", big);
    uint32_t words = static_cast<uint32_t>((32 + 32 + 16 + 16 + ((n + 7) & ~size_t{7})) / 4);
    home_.Put("lib.bin", EmptyArray(Vsnnum(), 2, words) + "tail");
    RunResult r = Store("lib.bin");
    EXPECT_EQ(r.exit_code, 0u) << n << r.out;
    got = drxtest::ReadFile(home_ / "lib.bin").value();
    ASSERT_EQ(got.size(), 4 * static_cast<size_t>(words) + 4) << n;
    EXPECT_TRUE(got.substr(32 + 64, n) == big) << n;
    EXPECT_EQ(got.substr(32 + 16 + 8, 4), Le32(static_cast<uint32_t>(n))) << n;  // bc.b's record
    EXPECT_EQ(got.substr(got.size() - 4), "tail") << n;
  }
}

struct Refusal {
  const char *name;
  std::string library;  // written before the store
  std::string out;      // standard output, exactly
  bool on_stderr;       // the message also goes to standard error
};

std::string Hex32(uint32_t v) {
  char buf[16];
  snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

TEST_F(StoreTest, RefusalsLeaveTheLibraryAsItWas) {
  const uint32_t v = Vsnnum();
  std::string array = EmptyArray(v, 2, 28);
  const Refusal cases[] = {
      {"no_marker", Random(5000, 5),
       "Error: marker not found in lib.bin\nError: version mismatch actual=0 this=" + Hex32(v) + " in dataembedStore\n",
       false},
      {"marker_near_end", Random(3000, 6) + kMarker + std::string(15, '\0'),
       "Error: marker not found in lib.bin\nError: version mismatch actual=0 this=" + Hex32(v) + " in dataembedStore\n",
       false},
      {"version", EmptyArray(v + 1, 2, 28),
       "Error: version mismatch actual=" + Hex32(v + 1) + " this=" + Hex32(v) + " in dataembedStore\n", false},
      {"fewer_files_than_reserved", EmptyArray(v, 3, 40), CountRefusal(3, 2), true},
      {"too_little_space", EmptyArray(v, 2, 27), SpaceRefusal(27, 112), true},
      {"array_past_the_end", array.substr(0, 100), SpaceRefusal(28, 112), true},
  };
  for (const auto &c : cases) {
    home_.Put("lib.bin", c.library);
    RunResult r = Store("lib.bin");
    EXPECT_EQ(r.exit_code, 1u) << c.name;
    EXPECT_EQ(Lf(r.out), c.out) << c.name;
    EXPECT_EQ(Lf(r.err), c.on_stderr ? c.out : "") << c.name;
    EXPECT_EQ(drxtest::ReadFile(home_ / "lib.bin").value(), c.library) << c.name;
  }
  home_.Put("lib.bin", array);
  RunResult r = Run({"-s", "lib.bin", "s\\*.b", ".b"}, {{"DRX_STANDIN_FAIL", "SlfAccess:2"}});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(drxtest::Lines(r.out)[0], "Error: Cannot open file s\\bc.b");
  EXPECT_EQ(drxtest::Lines(r.out)[1], "DRX-27300: access failed, 5");
  EXPECT_EQ(drxtest::ReadFile(home_ / "lib.bin").value(), array);
  r = Store("nosuch.bin");
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(drxtest::Lines(r.out)[0], "Error: can't write to nosuch.bin");
  EXPECT_EQ(drxtest::Lines(r.out)[1], "DRX-27300: open failed, 2");
}

// A sparse file of the given size.
void Sparse(const std::string &path, uint64_t size, const std::string &head = "") {
  drxtest::Handle h(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  ASSERT_TRUE(h.valid()) << path;
  DWORD put = 0;
  if (!head.empty()) {
    ASSERT_TRUE(WriteFile(h.get(), head.data(), static_cast<DWORD>(head.size()), &put, nullptr));
  }
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  ASSERT_TRUE(SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(h.get()));
}

// The first n bytes of a file and its size, without reading the rest.
std::pair<std::string, uint64_t> Head(const std::string &path, size_t n) {
  std::string bytes(n, '\0');
  drxtest::Handle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!h.valid()) return {"", 0};
  DWORD got = 0;
  ReadFile(h.get(), &bytes[0], static_cast<DWORD>(n), &got, nullptr);
  bytes.resize(got);
  LARGE_INTEGER size{};
  GetFileSizeEx(h.get(), &size);
  return {bytes, static_cast<uint64_t>(size.QuadPart)};
}

// A header that reserves more than one array can hold (no create phase
// makes one) is refused before the first write, even when the library
// file is that large: the store states its sizes as signed 32-bit numbers.
TEST_F(StoreTest, ReservationPastSigned32BitsIsRefused) {
  // Sparse files on a small disk: a store that went ahead would fill it.
  drxtest::SmallTmpfs disk(home_ / "disk", 256);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const uint32_t words = 0x30000000;  // 3 GiB
  const std::string header = kMarker + Le32(Vsnnum()) + Le32(0) + Le32(1) + Le32(words);
  const std::string lib = home_ / "disk\\lib.bin";
  Sparse(lib, 4ULL * words, header);
  drxtest::MakeDirs(home_ / "disk\\big");
  Sparse(home_ / "disk\\big\\one.dat", 0x80000000ULL);  // with the rest 0x80000030 bytes, within the 3 GiB
  RunResult r = Run({"-s", "disk\\lib.bin", "disk\\big\\*.dat", ".dat"});
  EXPECT_EQ(r.exit_code, 1u);
  const std::string space = SpaceRefusal(805306368, 2147483647);
  EXPECT_EQ(Lf(r.out), space);
  EXPECT_EQ(Lf(r.err), space);
  auto [bytes, size] = Head(lib, 96);  // the header, then where the records and names would go
  EXPECT_EQ(bytes, header + std::string(96 - header.size(), '\0'));
  EXPECT_EQ(size, 4ULL * words);
}

// A store that fails half way, over a library stored before: the store
// version reads 0 afterwards, whatever the failure.
TEST_F(StoreTest, FailureHalfWayClearsTheStoreVersion) {
  struct {
    const char *fail;
    std::string error;
    size_t stored;  // files stored before it
  } cases[] = {
      // The version cleared, two names, then the first content.
      {"SlfFwrite:4", "Error: Cannot write s\\a.b in the target file", 0},
      // The marker search, then the contents of a.b, the read that finds
      // its end, and the contents of bc.b.
      {"SlfFread:2", "Error: Cannot read file s\\a.b", 0},
      {"SlfFread:3", "Error: Cannot read file s\\a.b", 0},
      {"SlfFread:4", "Error: Cannot read file s\\bc.b", 1},
  };
  for (const auto &c : cases) {
    home_.Put("lib.bin", EmptyArray(Vsnnum(), 2, 28));
    ASSERT_EQ(Store("lib.bin").exit_code, 0u);
    ASSERT_EQ(drxtest::ReadFile(home_ / "lib.bin").value(), Stored());
    RunResult r = Run({"-s", "lib.bin", "s\\*.b", ".b"}, {{"DRX_STANDIN_FAIL", c.fail}});
    EXPECT_EQ(r.exit_code, 1u) << c.fail;
    // The files stored before the failure are listed, then the failure
    // and its error stack.
    auto lines = drxtest::Lines(r.out);
    size_t at = std::find(lines.begin(), lines.end(), c.error) - lines.begin();
    ASSERT_LT(at + 1, lines.size()) << c.fail << r.out;
    EXPECT_EQ(at, c.stored) << c.fail << r.out;
    EXPECT_TRUE(lines[at + 1].rfind("DRX-27300: read failed", 0) == 0 ||
                lines[at + 1].rfind("DRX-27300: write failed", 0) == 0)
        << lines[at + 1];
    std::string got = drxtest::ReadFile(home_ / "lib.bin").value();
    EXPECT_EQ(got.substr(20, 4), Le32(0)) << c.fail;
  }
}

// A file whose size is no longer the one its listing gave (here one
// past 4 GiB, which the listing gives as 0xFFFFFFFF) is refused before
// the first write, with the error stack of every other refusal.
TEST_F(StoreTest, SizeThatChangedSinceTheListingIsRefusedWithTheErrorStack) {
  drxtest::MakeDirs(home_ / "big");
  Sparse(home_ / "big\\one.dat", 0x100000001ULL);
  const std::string array = EmptyArray(Vsnnum(), 1, 14);
  home_.Put("lib.bin", array);
  RunResult r = Run({"-s", "lib.bin", "big\\*.dat", ".dat"});
  EXPECT_EQ(r.exit_code, 1u);
  auto lines = drxtest::Lines(r.out);
  ASSERT_GE(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "Error: File big\\one.dat, index number 0 has size = -1, but ftell returns 2147483647");
  EXPECT_EQ(lines[1], "DRX-27300: size changed, 0");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DRX-27302: SlfFtelln"), lines.end()) << r.out;
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DRX-27303: big\\one.dat"), lines.end()) << r.out;
  EXPECT_EQ(drxtest::ReadFile(home_ / "lib.bin").value(), array);
}

// The failures a user meets on a re-store (a file another program holds
// locked, one that changed meanwhile) come before the first write: the
// library stays byte for byte as the last store left it.
TEST_F(StoreTest, ReStoreOfALockedFileLeavesTheLibraryAsItWas) {
  home_.Put("lib.bin", EmptyArray(Vsnnum(), 2, 28));
  ASSERT_EQ(Store("lib.bin").exit_code, 0u);
  const std::string stored = drxtest::ReadFile(home_ / "lib.bin").value();
  home_.Put("s\\a.b", "9876543210");  // changed, same size
  drxtest::Handle lock(CreateFileA((home_ / "s\\bc.b").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(lock.valid());
  RunResult r = Store("lib.bin");
  lock.reset();
  EXPECT_EQ(r.exit_code, 1u);
  auto lines = drxtest::Lines(r.out);
  ASSERT_GE(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0], "Error: Cannot open file s\\bc.b");
  EXPECT_EQ(lines[1], "DRX-27300: access failed, 32");
  EXPECT_EQ(drxtest::ReadFile(home_ / "lib.bin").value(), stored);
  // Unlocked, the store goes through with the changed file.
  r = Store("lib.bin");
  EXPECT_EQ(r.exit_code, 0u) << r.out;
  EXPECT_NE(drxtest::ReadFile(home_ / "lib.bin").value().find("9876543210"), std::string::npos);
}

// ------------------------------------------------------------- command line and report

// The build takes the generated source (and the listings and reports)
// from standard output redirected into a file: a run whose output did
// not reach that file, on a full disk, has not completed and must not
// exit 0. The same runs into a file on a disk with room do.
TEST_F(StoreTest, OutputThatIsLostFailsTheRun) {
  drxtest::SmallTmpfs disk(home_ / "disk", 64);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::vector<std::string> runs[] = {
      {"-c", "engine\\mesg\\*.msb drxcore\\zoneinfo", ".msb"},
      {"-d", "engine\\mesg\\*.msb drxcore\\zoneinfo", ".msb"},
      {"-t"},
      {"-v"},
      {"-s", "lib.bin", "s\\*.b", ".b"},
  };
  auto run_into = [&](const std::vector<std::string> &args, const std::string &out) {
    home_.Put("lib.bin", EmptyArray(Vsnnum(), 2, 28));
    RunSpec launch;
    launch.program = drxtest::Program("dataembed");
    launch.args = args;
    launch.cwd = home_.path();
    launch.env["DROVIX_HOME"] = home_.path();
    launch.stdout_file = out;
    launch.timeout_ms = 60000;
    return drxtest::Run(launch);
  };
  for (const auto &args : runs) {
    RunResult r = run_into(args, home_ / "out.txt");
    EXPECT_EQ(r.exit_code, 0u) << args[0] << r.err;
    EXPECT_FALSE(drxtest::ReadFile(home_ / "out.txt").value_or("").empty()) << args[0];
  }
  ASSERT_TRUE(drxtest::FillDisk(disk.path() + "\\fill"));
  for (const auto &args : runs) {
    RunResult r = run_into(args, disk.path() + "\\out.txt");
    EXPECT_EQ(r.exit_code, 1u) << args[0];
    EXPECT_NE(r.err.find("Error: Cannot write the output of " + args[0]), std::string::npos) << args[0] << r.err;
  }
}

TEST_F(DataembedTest, UsageAndArgumentChecks) {
  RunResult r = Run({});
  EXPECT_EQ(r.exit_code, 0xFFFFFFFFu);
  auto lines = drxtest::Lines(r.out);
  std::string prog = drxtest::Program("dataembed");
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[0], "Usage: " + prog + " -c <space separated dir list> [space separated extension list]");
  EXPECT_EQ(lines[6], "Example: " + prog + " -c \"engine/mesg nls/data drxcore/zoneinfo\" \".msb .nlb .dat\" > zpiei.c");
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[lines.size() - 2],
            "dataembed.exe -c \"conduit\\mesg\\*.msb nls\\data\\*.nlb nlslib\\mesg\\*.msb odbc\\mesg\\*.msb "
            "drxcore\\mesg\\*.msb drxcore\\zoneinfo\\*.dat engine\\mesg\\*.msb ldap\\mesg\\*.msb "
            "precomp\\mesg\\sql*.msb\" \".msb .nlb .dat\" > zpiei1.c");
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 25);
  for (const char *bad : {"-x", "c", "-"}) {
    r = Run({bad, "engine"});
    EXPECT_EQ(r.exit_code, 0xFFFFFFFFu) << bad;
    EXPECT_EQ(drxtest::Lines(r.out)[0].rfind("Usage: ", 0), 0u) << bad;
  }
  std::string long_list(8192, 'a'), fits(8191, 'a');
  struct {
    std::vector<std::string> args;
    const char *words;
  } checks[] = {
      {{"-c"}, "argc >= 3"},
      {{"-d"}, "argc >= 3"},
      {{"-c", long_list}, "lstlen(argv[2]) < sizeof(pathList)"},
      {{"-d", "x", long_list}, "lstlen(argv[3]) < DATAEMBED_MAX_FILENAME"},
      {{"-c", "x", ".msb", long_list}, "lstlen(argv[4]) < sizeof(comp)"},
      {{"-s", "lib"}, "argc >= 4"},
      {{"-s", long_list, "x"}, "lstlen(argv[2]) < sizeof(objectFile)"},
      {{"-s", "lib", long_list}, "lstlen(argv[3]) < sizeof(pathList)"},
      {{"-s", "lib", "x", long_list}, "lstlen(argv[4]) < DATAEMBED_MAX_FILENAME"},
  };
  for (const auto &c : checks) {
    r = Run(c.args);
    EXPECT_EQ(r.exit_code, 2u) << c.words;
    EXPECT_EQ(r.out, "") << c.words;
    EXPECT_EQ(Lf(r.err), std::string(c.words) + "\n");
  }
  r = Run({"-create", "engine\\mesg\\*.msb", ".msb", "p_1"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_NE(r.out.find("#define p_1_NUMFILES   2"), std::string::npos);
  // Tokens too long to be listed, with or without the "\\*" the walk adds
  // for a directory: the error stack of the token's own listing.
  // The phase fails: the catalog lacks what the token names.
  for (size_t n : {8189u, 8190u, 8191u}) {
    r = Run({"-dir", std::string(n, 'a')});
    EXPECT_EQ(r.exit_code, 1u) << n;
    EXPECT_EQ(Lf(r.out), "DATAEMBED INTERNAL ERROR\nDRX-27302: slfDirOpen\n") << n;
  }
}

const char kReportHead[] =
    "Drovix Client Library (x64) 2.1.3\n2.1.3\nplatform = Windows x64\ncharacter set = ASCII\n\n\n"
    "TIMEZONE INFORMATION\n--------------------\n";

TEST_F(DataembedTest, ClientReports) {
  RunResult r = Run({"-t"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out), std::string(kReportHead) +
                           "Operating in DROVIX_HOME environment.\n\n"
                           "Small timezone file = tzsmall.dat\nLarge timezone file = tzlarge.dat\n\n");
  r = Run({"-verbose"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out), std::string(kReportHead) + "Operating in DROVIX_HOME environment.\n\n" +
                           "Small timezone file = " + (home_ / "drxcore\\zoneinfo\\tzsmall.dat") +
                           "\nLarge timezone file = " + (home_ / "drxcore\\zoneinfo\\tzlarge.dat") + "\n\n");

  r = Run({"-t"}, {{"DRX_TZFILE", "nosuch.dat"}});
  EXPECT_EQ(r.exit_code, 0xFFFFFFFFu);
  EXPECT_EQ(Lf(r.out), std::string(kReportHead) +
                           "Operating in DROVIX_HOME environment.\n\n"
                           "Time zone file nosuch.dat set in DRX_TZFILE environment variable will be used.\n"
                           "Error: Time zone file nosuch.dat is invalid\n"
                           "Make sure to specify a fully qualified and valid Drovix time zone file.\n");
  std::string own = home_.Put("elsewhere\\mine.tz", "tz");
  r = Run({"-t"}, {{"DRX_TZFILE", own}});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_NE(Lf(r.out).find("will be used.\nSmall timezone file = mine.tz\nLarge timezone file = tzlarge.dat\n"),
            std::string::npos);

  DeleteFileA((home_ / "drxcore\\zoneinfo\\tzlarge.dat").c_str());
  r = Run({"-t"});
  EXPECT_EQ(r.exit_code, 0xFFFFFFFFu);
  EXPECT_NE(Lf(r.out).find("Small timezone file = tzsmall.dat\nError: Cannot get path of the large timezone file: 0\n"),
            std::string::npos);

  // Without a home the client runs in light-client mode.
  r = Run({"-v"}, {{"DROVIX_HOME", std::nullopt}});
  EXPECT_EQ(r.exit_code, 0xFFFFFFFFu);
  EXPECT_NE(Lf(r.out).find("Operating in Slimclient mode.\n\n"
                           "Error: Cannot get path of the small timezone file: 0\n"
                           "Make sure to place the file in directory drxcore/zoneinfo directory in slim\n"
                           "client location.\n"),
            std::string::npos);

  r = Run({"-t"}, {{"DROVIX_HOME", home_ / "nosuch"}});
  EXPECT_EQ(r.exit_code, 3u);
  EXPECT_EQ(Lf(r.out), "Error: Could not initialize LFV: 3\n");
  r = Run({"-t"}, {{"DRX_STANDIN_FAIL", "ZPIPGetLibClientVersionBanner"}});
  EXPECT_EQ(r.exit_code, 0xFFFFFFFFu);
  EXPECT_EQ(Lf(r.out), "Version information cannot be obtained.\n");
}

// In light-client mode the time-zone files lie beside the client library.
TEST_F(DataembedTest, LightClientReports) {
  ScratchDir bin("debin");
  for (const char *f : {"dataembed.exe", "ZPI.dll"})
    ASSERT_TRUE(CopyFileA(drxtest::Join(drxtest::BinDir(), f).c_str(), (bin / f).c_str(), FALSE));
  bin.Put("drxcore\\zoneinfo\\tzsmall.dat", "s");
  bin.Put("drxcore\\zoneinfo\\tzlarge.dat", "l");
  RunSpec launch;
  launch.program = bin / "dataembed.exe";
  launch.args = {"-v"};
  launch.env["DROVIX_HOME"] = std::nullopt;
  RunResult r = drxtest::Run(launch);
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(Lf(r.out), "Drovix Client Library (x64) 2.1.3\n2.1.3\nplatform = Windows x64\ncharacter set = ASCII\n\n\n"
                       "TIMEZONE INFORMATION\n--------------------\nOperating in Slimclient mode.\n\n"
                       "Small timezone file = " + (bin / "drxcore\\zoneinfo\\tzsmall.dat") +
                       "\nLarge timezone file = " + (bin / "drxcore\\zoneinfo\\tzlarge.dat") + "\n\n"
                       "Licensed for use with the Drovix database server only.\n");
  launch.args = {"-t"};
  r = drxtest::Run(launch);
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_NE(Lf(r.out).find("Operating in Slimclient mode.\n\nSmall timezone file = tzsmall.dat\n"
                           "Large timezone file = tzlarge.dat\n\n"),
            std::string::npos);
  EXPECT_EQ(Lf(r.out).find("Licensed"), std::string::npos);
}


}  // namespace
