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
  drxtest::RunSpec launch;
  launch.program = drxtest::Program(program);
  launch.args = args;
  launch.cwd = dir.path();
  launch.stdout_file = out_path;
  launch.timeout_ms = 60000;
  drxtest::RunResult r = drxtest::Run(launch);
  return r.started && !r.timed_out ? r.exit_code : 0xDEADu;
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
  ASSERT_TRUE(drxtest::FillDisk(disk.path() + "\\fill"));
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
  ASSERT_TRUE(drxtest::FillDisk(disk.path() + "\\fill"));
  // Standard output on the roomy disk: the write error is shown there.
  EXPECT_EQ(RunToFile(dir, "stylevm", {"-c", "disk\\s.xsl"}, dir / "out.txt"), 1u);
  EXPECT_EQ(drxtest::Lf(drxtest::ReadFile(dir / "out.txt").value_or("")), "\n*** Write Error!");
  EXPECT_EQ(drxtest::ReadFile(code), old_code);
  // With the working directory on the full disk, too.
  EXPECT_EQ(RunToFile(dir, "stylevm", {"-c", "s.xsl", "dir", "disk"}, dir / "out.txt"), 1u);
  EXPECT_EQ(drxtest::ReadFile(code), old_code);
  // Nothing is left beside it.
  EXPECT_EQ(drxtest::HostShell("ls -a " + drxtest::ShellQuote(drxtest::HostPath(disk.path())) + " | grep -q '~'"), 1);
  EXPECT_EQ(drxtest::HostShell("ls -a " + drxtest::ShellQuote(drxtest::HostPath(disk.path())) + " | grep -q 'tmp$'"), 1);
  // The kept byte code still runs.
  EXPECT_EQ(RunToFile(dir, "stylevm", {"-t", "disk\\s.stylevm", "a.xml", "outstream"}, dir / "out.txt"), 0u);
  EXPECT_EQ(drxtest::ReadFile(dir / "out.txt").value_or(""), "<?xml version=\"1.0\"?>\n<out><x>1</x><x>2</x></out>\n");
}

}  // namespace
