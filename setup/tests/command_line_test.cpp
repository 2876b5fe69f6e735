// The command-line reading: valued options, the switch scan, the words.
#include <gtest/gtest.h>

#include <direct.h>

#include "command_line.h"
#include "operations.h"

using setup::LauncherState;

namespace {

// Builds the two-element argv: the program's path, then the whole tail as one element. It reads
// valued options before the switch scan, the order every test here relies on.
LauncherState Scan(const std::string& tail, const std::string& elem0 = "C:\\fx\\install\\setup.exe") {
  LauncherState st;
  st.argv = {elem0, tail};
  setup::ReadValuedOptions(&st);
  setup::ScanSwitches(&st);
  return st;
}

TEST(CommandLine, VersionProbe) {
  // "-version" counts only as a whole word, in any letter case. A longer word such as "-versions",
  // or a word with a prefix such as "x-version", does not count.
  const struct { const char* tail; bool version; } cases[] = {
      {"-version", true}, {"-silent -Version", true}, {"-VERSION -x", true},
      {"-versions", false}, {"x-version", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::IsVersionRun("C:\\a\\setup.exe", c.tail), c.version) << c.tail;
}

TEST(CommandLine, ValuedOptions) {
  std::string v;
  // A word value starts after a single blank and runs to the next blank.
  EXPECT_TRUE(setup::GetWordOption("-paramFile", "x -paramFile D:\\x\\drxparam.ini -silent ", &v));
  EXPECT_EQ(v, "D:\\x\\drxparam.ini");
  EXPECT_TRUE(setup::GetWordOption("-paramFile", "x -paramFile  D:\\x -silent ", &v));
  EXPECT_EQ(v, "");  // two blanks: the value ends at the second
  // A phrase value skips leading blanks and may contain blanks. It ends before the next " -", so
  // "D:\a b\c" is kept whole, while '-' inside "2010-01-01" does not end it.
  EXPECT_TRUE(setup::GetPhraseOption("-timestamp", "-timestamp   2010-01-01_10-10-10AM -silent ", &v));
  EXPECT_EQ(v, "2010-01-01_10-10-10AM");
  EXPECT_TRUE(setup::GetPhraseOption("-rscratchPath", "-rscratchPath D:\\a b\\c -x", &v));
  EXPECT_EQ(v, "D:\\a b\\c");
  // On no match, false is returned and the output keeps its earlier content.
  v = "kept";
  EXPECT_FALSE(setup::GetWordOption("-jreLoc", "-silent", &v));
  EXPECT_EQ(v, "kept");
  // A path value too long for the launcher's texts is refused, not cut.
  std::string longer(1100, 'a');
  EXPECT_FALSE(setup::GetWordOption("-jreLoc", "-jreLoc C:\\" + longer + " ", &v));
  EXPECT_EQ(v, "kept");

  // Both timestamps are given, and the test expects the -rtimestamp value "Y" to end in
  // st.timestamp. -shipHomeLoc keeps its quotes in startup_option.
  LauncherState st = Scan("-timestamp X -rtimestamp Y -jreLoc C:\\j -shipHomeLoc \"D:\\ship\" -silent");
  EXPECT_EQ(st.timestamp, "Y");
  EXPECT_TRUE(st.java_home_known);
  EXPECT_EQ(st.java_home, "C:\\j");
  EXPECT_TRUE(st.shiphome);
  EXPECT_EQ(st.startup_option, "\"D:\\ship\"");
  EXPECT_TRUE(st.silent);
  // The -shipHomeLoc option and its value leave the element.
  EXPECT_EQ(st.argv[1], "-timestamp X -rtimestamp Y -jreLoc C:\\j  -silent");
}

TEST(CommandLine, SwitchScan) {
  LauncherState st = Scan("-silent -attachHome");
  EXPECT_TRUE(st.silent);
  EXPECT_TRUE(st.op_attach_home);
  EXPECT_EQ(st.log_base, "\\AttachHome");

  // Everything after "-J" to the end of the element moves into j_text, and the element keeps only
  // the text before it. -noconsole inside that moved text still sets no_console.
  st = Scan("-silent -J-Dx=1 -noconsole");
  EXPECT_EQ(st.argv[1], "-silent ");
  EXPECT_EQ(st.j_text, "-Dx=1 -noconsole");
  EXPECT_TRUE(st.no_console);

  // mx_flag is set for "-J-mx" but not for "-J-Xmx". bootclasspath_flag is set only when "-J"
  // opens the tail.
  EXPECT_TRUE(Scan("-J-mx512m").mx_flag);
  EXPECT_FALSE(Scan("-J-Xmx512m").mx_flag);
  EXPECT_TRUE(Scan("-J-Xbootclasspath/a:x.jar").bootclasspath_flag);
  EXPECT_FALSE(Scan("-silent -J-Xbootclasspath/a:x.jar").bootclasspath_flag);

  // Help is set only when "-help" or "-H" is the whole tail, so a trailing blank or a preceding
  // switch leaves it unset. "-H" also sets silent.
  EXPECT_TRUE(Scan("-help").help);
  EXPECT_TRUE(Scan("-H").help);
  EXPECT_TRUE(Scan("-H").silent);
  EXPECT_FALSE(Scan("-help ").help);
  EXPECT_FALSE(Scan("-silent -help").help);

  // Element 0, the program's own path, is no part of the scan: neither
  // its switches nor its -J, nor its valued options.
  EXPECT_FALSE(Scan("", "C:\\stage-cleanup\\setup.exe").op_cleanup);
  st = Scan("-silent", "C:\\kit-Jan2024\\Disk1\\install\\setup.exe");
  EXPECT_EQ(st.argv[0], "C:\\kit-Jan2024\\Disk1\\install\\setup.exe");
  EXPECT_FALSE(st.has_j_text);
  EXPECT_EQ(st.j_text, "");
  EXPECT_TRUE(st.silent);
  st = Scan("-silent", "C:\\build-timestamp-2024\\-jreLoc\\setup.exe");
  EXPECT_EQ(st.timestamp, "");
  EXPECT_FALSE(st.java_home_known);
  EXPECT_EQ(Scan("-silent -J-Dx=1", "C:\\kit-Jan2024\\setup.exe").j_text, "-Dx=1");

  // Never fire from the two-element vector.
  st = Scan("-prereqLogLoc D:\\logs");
  EXPECT_EQ(st.log_override, "");
  st = Scan("-silent BOOTSTRAP_LOC=D:\\stage");
  EXPECT_EQ(st.bootstrap_loc, "D:\\stage");
  // The quotes around the JVM_OPTIONS value are removed, and its inner blank is kept.
  st = Scan("JVM_OPTIONS=\"-Xmx1g -Dy=2\" -silent");
  EXPECT_EQ(st.jvm_options, "-Xmx1g -Dy=2");
  st = Scan("-prereqChecker -silent");
  EXPECT_TRUE(st.prereq_checker);
  EXPECT_EQ(st.product_label, "Prerequisite Checker");
}

// Each row checks that a name=value word placed earlier does not change the value read for
// JVM_OPTIONS or BOOTSTRAP_LOC.
TEST(CommandLine, EachWordTakesItsOwnValue) {
  // A name=value word before the word gives it nothing of its own value.
  const struct { const char* tail; const char* jvm; const char* loc; } cases[] = {
      {"\"CLUSTER_NODES={n1,n2}\" JVM_OPTIONS=\"-Dx=1\"", "-Dx=1", ""},
      {"-silent A=b JVM_OPTIONS=\"-Xmx1g -Dy=2\"", "-Xmx1g -Dy=2", ""},
      {"JVM_OPTIONS=\"-Dx=1\" -silent", "-Dx=1", ""},  // the first word: as before
      {"\"CLUSTER_NODES={n1,n2}\" BOOTSTRAP_LOC=D:\\stage", "", "D:\\stage"},
      {"X=1 BOOTSTRAP_LOC=D:\\stage", "", "D:\\stage"},
      {"-silent BOOTSTRAP_LOC=D:\\stage", "", "D:\\stage"},
  };
  for (const auto& c : cases) {
    LauncherState st = Scan(c.tail);
    EXPECT_EQ(st.jvm_options, c.jvm) << c.tail;
    EXPECT_EQ(st.bootstrap_loc, c.loc) << c.tail;
  }
  LauncherState st = Scan("\"CLUSTER_NODES={n1,n2}\" PREREQ_CONFIG_LOCATION=D:\\prq");
  EXPECT_EQ(st.prereq_config_loc, "D:\\prq");
  st = Scan("A=D:\\elsewhere\\x FROM_LOCATION=D:\\stage\\Disk1\\products.xml");
  // With FROM_LOCATION, the products file name is replaced by "prereq":
  // "D:\stage\Disk1\products.xml" becomes "D:\stage\Disk1\prereq".
  EXPECT_EQ(st.prereq_config_loc, "D:\\stage\\Disk1\\prereq");
}

TEST(CommandLine, PrereqConfigWords) {
  char cwd[1024];
  ASSERT_TRUE(_getcwd(cwd, sizeof cwd));
  // A relative quoted location loses its quotes and is joined to the current directory with '\'.
  // The result is not marked as derived from FROM_LOCATION.
  LauncherState st = Scan("PREREQ_CONFIG_LOCATION=\"prq\"");
  EXPECT_EQ(st.prereq_config_loc, std::string(cwd) + "\\prq");
  EXPECT_FALSE(st.prereq_from_location);
  st = Scan("FROM_LOCATION=D:\\stage\\Disk1\\products.xml");
  EXPECT_EQ(st.prereq_config_loc, "D:\\stage\\Disk1\\prereq");
  EXPECT_TRUE(st.prereq_from_location);
}

TEST(CommandLine, PathHelpers) {
  std::string d = "x";
  // The program name and a leading ".\" are removed, and the earlier content of the output is
  // replaced. A path with no directory, or an empty path, gives ".".
  setup::GetStartupDir(".\\a\\b\\setup.exe", &d);
  EXPECT_EQ(d, "a\\b");
  setup::GetStartupDir("setup.exe", &d);
  EXPECT_EQ(d, ".");
  d.clear();
  setup::GetStartupDir("", &d);
  EXPECT_EQ(d, ".");
  std::string q = "\"D:\\ship\"";
  setup::StripQuotes(&q);
  EXPECT_EQ(q, "D:\\ship");
  // A value with only an opening quote is left unchanged.
  q = "\"D:\\x";
  setup::StripQuotes(&q);
  EXPECT_EQ(q, "\"D:\\x");
}

TEST(Operations, RestrictedRule) {
  // Each row maps a switch tail to the CheckRestricted outcome. A bare "-silent" is not enabled,
  // and "-clone" needs GUI mode.
  const struct { const char* tail; setup::Restricted r; } cases[] = {
      {"-attachHome", setup::Restricted::kAllowed},       // silent through the switch
      {"-attachHome -silent", setup::Restricted::kNotEnabled},
      {"-SILENT -relink", setup::Restricted::kNotEnabled},
      {"-relink", setup::Restricted::kAllowed},
      {"-clone", setup::Restricted::kGuiMode},
      {"-help", setup::Restricted::kAllowed},
      {"-silent", setup::Restricted::kNotEnabled},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::CheckRestricted(Scan(c.tail)), c.r) << c.tail;
}

TEST(Operations, ClassChain) {
  const struct { const char* tail; const char* cls; bool bootstrap_off; bool refused; } cases[] = {
      {"", "INSTALL", false, false},
      {"-preCloneSetup", "drovix.admkit.kii.kiic.KiicPreCloneSetup", false, true},
      {"-prereqChecker -updateNodeList", "drovix.admkit.kip.kipc.kipcc.KipccPrereqApp", false, false},
      {"-updateNodeList", "drovix.admkit.kii.kiic.KiicUpdateNodeList", true, true},
      {"-attachHome", "drovix.admkit.kii.kiic.KiicAttachHome", false, false},
      {"-attachSuite", "drovix.admkit.kii.kiic.KiicAttachSuite", true, true},
      {"-installAddOns", "drovix.admkit.kii.kiic.KiicInstallAddOn", false, false},
      {"-relink", "drovix.admkit.kii.kiis.KiisMakeDeps", false, false},
      {"-removeHome", "drovix.admkit.kii.kiic.KiicRemoveHome", true, true},
      {"-detachHome", "drovix.admkit.kii.kiic.KiicDetachHome", true, true},
      {"-detachSuite", "drovix.admkit.kii.kiic.KiicDetachSuite", true, true},
      {"-suiteDeinstall", "drovix.admkit.kii.kiic.KiicSuiteDeinstall", true, true},
      {"-updateHomeDeps", "drovix.admkit.kii.kiic.KiicUpdateHomeDeps", false, false},
      {"-addNode", "INSTALL", true, true},
      {"-cleanup", "drovix.admkit.kii.kiic.KiicCleanup", false, false},
      {"-saveInventory", "drovix.admkit.kii.kiic.KiicSaveInventory", false, false},
      {"-oneclick", "ONECLICK", false, false},
      {"-cleanup -saveInventory", "drovix.admkit.kii.kiic.KiicCleanup", false, false},
  };
  for (const auto& c : cases) {
    LauncherState st = Scan(c.tail);
    // These two parameters give the default and -oneclick cases class names to resolve to.
    st.SetParam("INSTALL_CLASS", "INSTALL");
    st.SetParam("INSTALL_ONECLICK_CLASS", "ONECLICK");
    // The last row shows that -cleanup is chosen over -saveInventory when both are given.
    setup::OperationChoice ch = setup::ChooseOperation(st);
    EXPECT_EQ(ch.main_class, c.cls) << c.tail;
    EXPECT_EQ(ch.bootstrap_off, c.bootstrap_off) << c.tail;
    EXPECT_EQ(ch.refused_in_jar, c.refused) << c.tail;
  }
  LauncherState st = Scan("-oneclick");
  // Help takes precedence over -oneclick and selects the installer class.
  st.help = true;
  EXPECT_EQ(setup::ChooseOperation(st).main_class, "drovix.admkit.kii.kiic.KiicInstaller");
}

}  // namespace

namespace {

TEST(CommandLine, DecimalValueStaysInRange) {
  // Leading blanks are skipped, then an optional sign, then digits up to the first non-digit. No
  // digits gives 0. Overflow clamps to the int range instead of wrapping: 4294967348 is 2^32 + 52,
  // and it gives 2147483647, not 52.
  const struct { const char* text; int value; } cases[] = {
      {"52", 52}, {"  52MB", 52}, {"+7", 7}, {"-1", -1}, {"abc", 0}, {"", 0}, {"2147483647", 2147483647},
      {"2147483648", 2147483647}, {"4294967348", 2147483647}, {"99999999999999999999", 2147483647},
      {"-2147483648", -2147483647 - 1}, {"-4294967296", -2147483647 - 1}, {"-", 0}, {"0052", 52},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::DecimalValue(c.text), c.value) << c.text;
}

}  // namespace

#include "paths.h"

namespace {

TEST(Paths, RootsOfDrivesAndShares) {
  const struct { const char* path; bool root; } cases[] = {
      {"C:\\", true}, {"C:", true}, {"c:\\\\", true}, {"\\", true}, {"\\\\srv\\share", true},
      {"\\\\srv\\share\\", true}, {"\\\\srv", true}, {"\\\\?\\C:\\", true}, {"\\\\?\\UNC\\srv\\share", true},
      {"C:\\TEMP", false}, {"C:\\TEMP\\", false}, {"\\\\srv\\share\\tmp", false}, {"\\\\?\\C:\\x", false},
      {"\\x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(setup::IsRootPath(c.path), c.root) << c.path;
}

}  // namespace

namespace {

TEST(CommandLine, StartupDirOfAProgramAtADriveRoot) {
  std::string d;
  // A program at a drive root keeps the drive's backslash.
  setup::GetStartupDir("D:\\setup.exe", &d);
  EXPECT_EQ(d, "D:\\");  // "D:" alone would be the directory current on D:
  setup::GetStartupDir("D:\\x\\setup.exe", &d);
  EXPECT_EQ(d, "D:\\x");
}

}  // namespace
