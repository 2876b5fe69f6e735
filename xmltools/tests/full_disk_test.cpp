// The XML drivers with standard output on a full disk (a size-limited
// tmpfs that the test fills): output that is lost fails the run on every
// output path; a byte-code file whose rewrite fails stays as it was.
// Mounting needs root; the test skips without it.
#include <gtest/gtest.h>

#include "host.h"
#include "xmltest.h"

using drxtest::ScratchDir;

namespace {

// Runs a driver in `dir` with its standard output the file `out_path`; its
// exit code, 0xDEAD when it could not be run.
uint32_t RunToFile(const ScratchDir& dir, const std::string& program, const std::vector<std::string>& args,
                   const std::string& out_path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  drxtest::Handle out(CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  drxtest::Handle null(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, 0, nullptr));
  if (!out.valid() || !null.valid()) return 0xDEADu;
  std::string line = program;
  for (const std::string& a : args) line += " " + drxtest::QuoteArg(a);
  std::vector<char> buf(line.begin(), line.end());
  buf.push_back('\0');
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = null.get();
  si.hStdOutput = out.get();
  si.hStdError = null.get();
  PROCESS_INFORMATION pi{};
  if (!CreateProcessA(drxtest::Program(program).c_str(), buf.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      dir.path().c_str(), &si, &pi)) {
    return 0xDEADu;
  }
  drxtest::Handle process(pi.hProcess);
  CloseHandle(pi.hThread);
  if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 0xDEADu);
    return 0xDEADu;
  }
  DWORD code = 0xDEADu;
  GetExitCodeProcess(process.get(), &code);
  return code;
}

// Writes to a file until the disk takes no more.
bool Fill(const std::string& path) {
  drxtest::Handle f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!f.valid()) return false;
  std::string chunk(4096, 'x');
  DWORD written = 0;
  while (::WriteFile(f.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &written, nullptr) &&
         written == chunk.size()) {
  }
  while (::WriteFile(f.get(), "x", 1, &written, nullptr) && written == 1) {
  }
  return true;
}

TEST(FullDiskTest, EveryOutputPathFailsTheRunWhenItsOutputIsLost) {
  ScratchDir dir("xmldisk");
  dir.Put("a.xml", xmltest::kA);
  dir.Put("p.xsl", xmltest::kP);
  dir.Put("q.xsl", xmltest::kQ);
  dir.Put("s.xsd",
          "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"a\"><xs:complexType>"
          "<xs:sequence><xs:element name=\"b\" type=\"xs:integer\" maxOccurs=\"unbounded\"/></xs:sequence>"
          "</xs:complexType></xs:element></xs:schema>");
  drxtest::SmallTmpfs disk(dir / "disk", 64);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  struct {
    const char* program;
    std::vector<std::string> args;
  } cases[] = {
      {"xform", {"q.xsl", "a.xml"}},
      {"xform", {"-q", "q.xsl", "a.xml"}},
      {"xform", {"-Z", "q.xsl", "a.xml"}},
      {"xform", {"-C", "count(//b)", "a.xml"}},
      {"xform", {"-C", "count(//b)", "p.xsl", "a.xml"}},
      {"stylevm", {"-ct", "q.xsl", "a.xml"}},
      {"stylevm", {"-ct", "q.xsl", "a.xml", "outstream"}},
      {"stylevm", {"-ct", "q.xsl", "a.xml", "outdom"}},
      {"stylevm", {"-ct", "q.xsl", "a.xml", "outsax"}},
      {"stylevm", {"-xct", "count(//b)", "a.xml"}},
      {"stylevm", {"-xct", "//b", "a.xml"}},
      {"schema", {"a.xml", "s.xsd"}},
      {"schema", {"-p", "a.xml", "s.xsd"}},
  };
  // Each run works where there is room.
  for (const auto& c : cases) {
    std::string out = dir / "out.txt";
    EXPECT_EQ(RunToFile(dir, c.program, c.args, out), 0u) << c.program << " " << c.args[0] << " " << c.args.back();
    EXPECT_FALSE(drxtest::ReadFile(out).value_or("").empty()) << c.program << " " << c.args[0];
  }
  ASSERT_TRUE(Fill(disk.path() + "\\fill"));
  for (const auto& c : cases) {
    EXPECT_EQ(RunToFile(dir, c.program, c.args, disk.path() + "\\out.txt"), 1u)
        << c.program << " " << c.args[0] << " " << c.args.back();
  }
}

// A stylesheet of many templates: its byte code runs to hundreds of KiB.
std::string LargeStylesheet(int templates) {
  std::string s = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                  "<xsl:template match=\"/\"><out><xsl:call-template name=\"t0\"/></out></xsl:template>";
  for (int i = 0; i < templates; ++i) {
    std::string n = std::to_string(i);
    s += "<xsl:template name=\"t" + n + "\"><x n=\"" + n + "\"><xsl:value-of select=\"count(//b) + " + n +
         "\"/></x></xsl:template>";
  }
  return s + "</xsl:stylesheet>";
}

TEST(FullDiskTest, ByteCodeFileStaysWholeWhenItsRewriteFails) {
  ScratchDir dir("xmldisk");
  dir.Put("a.xml", xmltest::kA);
  drxtest::SmallTmpfs disk(dir / "disk", 512);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  // The byte code of a small stylesheet, as the file to be kept.
  std::string style = disk.path() + "\\s.xsl";
  std::string code = disk.path() + "\\s.stylevm";
  ASSERT_TRUE(drxtest::WriteFile(style, xmltest::kQ));
  ASSERT_EQ(RunToFile(dir, "stylevm", {"-c", "disk\\s.xsl"}, dir / "out.txt"), 0u);
  std::optional<std::string> old_code = drxtest::ReadFile(code);
  ASSERT_TRUE(old_code.has_value());
  ASSERT_EQ(old_code->substr(0, 8), std::string("DRXSTVM\0", 8));
  // The stylesheet grows past what the disk can take beside the old file.
  std::string large = LargeStylesheet(3000);
  ASSERT_TRUE(drxtest::WriteFile(dir / "large.xsl", large));
  ASSERT_EQ(RunToFile(dir, "stylevm", {"-c", "large.xsl"}, dir / "out.txt"), 0u);
  ASSERT_GT(drxtest::ReadFile(dir / "large.stylevm").value_or("").size(), 512u * 1024);
  ASSERT_TRUE(drxtest::WriteFile(style, large));
  ASSERT_TRUE(Fill(disk.path() + "\\fill"));
  // Standard output on the roomy disk: the write error is shown there.
  EXPECT_EQ(RunToFile(dir, "stylevm", {"-c", "disk\\s.xsl"}, dir / "out.txt"), 1u);
  EXPECT_EQ(drxtest::Lf(drxtest::ReadFile(dir / "out.txt").value_or("")), "\n*** Write Error!");
  EXPECT_EQ(drxtest::ReadFile(code), old_code);
  // With the working directory on the full disk, too.
  EXPECT_EQ(RunToFile(dir, "stylevm", {"-c", "s.xsl", "dir", "disk"}, dir / "out.txt"), 1u);
  EXPECT_EQ(drxtest::ReadFile(code), old_code);
  // Nothing is left beside it.
  EXPECT_EQ(drxtest::HostShell("ls -a " + drxtest::ShellQuote(drxtest::HostPath(disk.path())) + " | grep -q '~'"), 1);
  // The kept byte code still runs.
  EXPECT_EQ(RunToFile(dir, "stylevm", {"-t", "disk\\s.stylevm", "a.xml", "outstream"}, dir / "out.txt"), 0u);
  EXPECT_EQ(drxtest::ReadFile(dir / "out.txt").value_or(""), "<?xml version=\"1.0\"?>\n<out><x>1</x><x>2</x></out>\n");
}

}  // namespace
