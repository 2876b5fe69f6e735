// The wizard as a user drives it, under the test display: wizdrive reads
// and works its pages, lists and message boxes from outside the process.
// Each case keeps a screenshot of every page it visits in tests\screens.
#include <gtest/gtest.h>

#include "drxtest.h"

using drxtest::ScratchDir;

namespace {

const char kTable[] =
    "\\Device\\Harddisk1\\Partition1 100 free\n"
    "\\Device\\Harddisk1\\Partition2 200 data\n"
    "\\Device\\Harddisk2\\Partition1 50 busy\n"
    "\\Device\\Harddisk3\\Partition1 300 free DATA0\n";

const char kForceText[] =
    "Some of the devices you selected are already stamped or have existing datafile contents. "
    "Are you sure you want to overwrite them?";

using Lines = std::vector<std::string>;

class WizardTest : public ::testing::Test {
 protected:
  ~WizardTest() override {
    if (process_.valid() && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) TerminateProcess(process_.get(), 99);
  }

  // table: the disk table's text, or nullopt for a table that is missing.
  void Start(const std::optional<std::string>& table = std::string(kTable), const std::string& fail = "") {
    table_ = table ? dir_.Put("disks.txt", *table) : dir_ / "none.txt";
    log_ = dir_ / "log.txt";
    SetEnvironmentVariableA("DRXIMR_DISKS", table_.c_str());
    SetEnvironmentVariableA("DRXIMR_LOG", log_.c_str());
    SetEnvironmentVariableA("DRX_STANDIN_FAIL", fail.empty() ? nullptr : fail.c_str());
    std::string cmd = drxtest::QuoteArg(drxtest::Program("diskstampw"));
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    ASSERT_TRUE(drxtest::StartProcess(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    drxtest::Handle thread(pi.hThread);
    process_.reset(pi.hProcess);
    pid_ = pi.dwProcessId;
    // The first window on a fresh display waits for Wine's desktop, which
    // can take far longer than a step's own wait on a busy machine.
    WaitForInputIdle(process_.get(), 120000);
  }

  // Runs the steps; a failed step fails the test.
  Lines Drive(const Lines& steps) {
    drxtest::RunSpec launch;
    launch.program = drxtest::TestProgram("wizdrive");
    launch.args.push_back(std::to_string(pid_));
    launch.args.insert(launch.args.end(), steps.begin(), steps.end());
    launch.timeout_ms = 60000;
    drxtest::RunResult r = drxtest::Run(launch);
    EXPECT_EQ(r.exit_code, 0u) << r.err << r.out;
    Lines out;
    for (const std::string& l : drxtest::Lines(drxtest::Lf(r.out)))
      if (l.rfind("shot ", 0) != 0) out.push_back(l);
    return out;
  }

  // A line of the driver's output; a step that failed may leave fewer.
  static std::string At(const Lines& lines, size_t i) { return i < lines.size() ? lines[i] : "<no line>"; }
  static std::string Last(const Lines& lines) { return lines.empty() ? "<no line>" : lines.back(); }

  std::string Shot(const std::string& page) {
    std::string dir = drxtest::Join(drxtest::TestDir(), "screens");
    drxtest::MakeDirs(dir);
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return "shot|" + drxtest::Join(dir, std::string(info->name()) + "_" + page + ".png");
  }

  uint32_t ExitCode() {
    if (WaitForSingleObject(process_.get(), 30000) != WAIT_OBJECT_0) return 0xDEAD;
    DWORD code = 0;
    GetExitCodeProcess(process_.get(), &code);
    return code;
  }

  std::string Table() { return drxtest::ReadFile(table_).value_or("<missing>"); }
  Lines Log() { return drxtest::Lines(drxtest::ReadFile(log_).value_or("")); }
  static Lines Only(const Lines& lines, const std::string& prefix) {
    Lines out;
    for (const std::string& l : lines)
      if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
  }

  // From the first page to "Select disks" in add mode.
  Lines ToSelectPage() {
    return Drive({"page|diskstamp operation", "buttons|-", "click|4", "buttons|N", "press|next",
                  "page|Select disks", "buttons|B"});
  }

  ScratchDir dir_{"wiz"};
  std::string table_, log_;
  drxtest::Handle process_;
  DWORD pid_ = 0;
};

TEST_F(WizardTest, AddRunStampsTheChosenDisksWithTheEditedLabels) {
  Start();
  EXPECT_EQ(At(Drive({"page|diskstamp operation", "enabled|5", Shot("operation")}), 0), "enabled 5 1");
  ToSelectPage();
  EXPECT_EQ(Drive({"rows|4", "checked|3", "gettext|2", "limit|2"}),
            (Lines{"row 0||\\Device\\Harddisk1\\Partition1|100|Unstamped",
                   "row 1||\\Device\\Harddisk1\\Partition2|200|Existing data",
                   "row 2||\\Device\\Harddisk2\\Partition1|50|Not available",
                   "row 3|DATA0|\\Device\\Harddisk3\\Partition1|300|Stamped", "checked 3 1", "text 2 DATA",
                   "limit 2 32"}));
  // The partition that is not available does not stay selected.
  Drive({"select|0,1,2", "selected|0,1", "buttons|BN", Shot("select")});
  EXPECT_EQ(Drive({"press|next", "answer|FORCE required|no", "page|Select disks", "selected|0,1"}),
            Lines{std::string("box FORCE required|") + kForceText});
  Drive({"press|next", "answer|FORCE required|yes", "page|Stamp disks"});
  EXPECT_EQ(Drive({"rows|2", "buttons|BN"}),
            (Lines{"row 0|DATA1|\\Device\\Harddisk1\\Partition1|100", "row 1|DATA2|\\Device\\Harddisk1\\Partition2|200"}));
  // A label that another record has already is refused without a word;
  // any other is stored in upper case.
  EXPECT_EQ(Drive({"edit|0|data2|enter", "nobox", "rows|2", "edit|0|mine|enter", "rows|2", Shot("stamp")}),
            (Lines{"row 0|DATA1|\\Device\\Harddisk1\\Partition1|100", "row 1|DATA2|\\Device\\Harddisk1\\Partition2|200",
                   "row 0|MINE|\\Device\\Harddisk1\\Partition1|100", "row 1|DATA2|\\Device\\Harddisk1\\Partition2|200"}));
  Drive({"press|next", "page|Message QSV", "buttons|BF", Shot("finish"), "press|finish"});
  EXPECT_EQ(ExitCode(), 0u);
  Lines log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2],
            "stamp_run 7 diskstampw -add -force \\Device\\Harddisk1\\Partition1 MINE "
            "\\Device\\Harddisk1\\Partition2 DATA2 -> 0");
  EXPECT_EQ(log.back(), "stamp_close");
  EXPECT_EQ(Only(log, "stamp_generate_name"),
            (Lines{"stamp_generate_name DATA \"\" -> 0 DATA1", "stamp_generate_name DATA \"DATA1\" -> 0 DATA2"}));
  EXPECT_EQ(Table(),
            "\\Device\\Harddisk1\\Partition1 100 free MINE\n"
            "\\Device\\Harddisk1\\Partition2 200 data DATA2\n"
            "\\Device\\Harddisk2\\Partition1 50 busy\n"
            "\\Device\\Harddisk3\\Partition1 300 free DATA0\n");
}

TEST_F(WizardTest, ListsSortByEachColumn) {
  Start();
  ToSelectPage();
  auto devices = [](const Lines& rows) {
    Lines d;
    for (const std::string& r : rows) {
      size_t a = r.find("Harddisk");
      d.push_back(r.substr(a + 8, 1) + "." + r.substr(r.find("Partition") + 9, 1));
    }
    return d;
  };
  // Each page starts sorted "by Device, ascending": the first click on
  // Device sorts descending, the next one ascending again.
  EXPECT_EQ(devices(Drive({"sort|1", "rows|4"})), (Lines{"3.1", "2.1", "1.2", "1.1"}));
  EXPECT_EQ(devices(Drive({"sort|1", "rows|4"})), (Lines{"1.1", "1.2", "2.1", "3.1"}));
  // Sizes compare as numbers (50 < 100), a second click reverses.
  EXPECT_EQ(devices(Drive({"sort|2", "rows|4"})), (Lines{"2.1", "1.1", "1.2", "3.1"}));
  EXPECT_EQ(devices(Drive({"sort|2", "rows|4"})), (Lines{"3.1", "1.2", "1.1", "2.1"}));
  // Labels and status texts compare as strings.
  EXPECT_EQ(At(devices(Drive({"sort|0", "rows|4"})), 3), "3.1");
  EXPECT_EQ(devices(Drive({"sort|3", "rows|4"})), (Lines{"1.2", "2.1", "3.1", "1.1"}));
  // Leaving the page and coming back starts from a new sort state.
  Drive({"press|back", "page|diskstamp operation", "press|next", "page|Select disks"});
  EXPECT_EQ(devices(Drive({"sort|1", "rows|4"})), (Lines{"3.1", "2.1", "1.2", "1.1"}));
  Drive({"press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

// Sizes and disk numbers past 32 bits compare as the numbers they are.
TEST_F(WizardTest, SizesAndDiskNumbersPast32BitsSortAsNumbers) {
  Start(std::string("\\Device\\Harddisk4294967297\\Partition1 4294967297 free\n"
                    "\\Device\\Harddisk3000000000\\Partition1 100 free\n"
                    "\\Device\\Harddisk1\\Partition1 3000000000 free\n"));
  ToSelectPage();
  auto sizes = [](const Lines& rows) {
    Lines d;
    // "row <i>|<label>|<device>|<size>|<status>"
    for (const std::string& r : rows) {
      size_t size = r.find('|', r.find('|', r.find('|') + 1) + 1) + 1;
      d.push_back(r.substr(size, r.find('|', size) - size));
    }
    return d;
  };
  EXPECT_EQ(sizes(Drive({"sort|2", "rows|3"})), (Lines{"100", "3000000000", "4294967297"}));
  EXPECT_EQ(sizes(Drive({"sort|2", "rows|3"})), (Lines{"4294967297", "3000000000", "100"}));
  // Device: by disk number (1, 3000000000, 4294967297), ascending on the
  // first click after another column, then descending.
  EXPECT_EQ(sizes(Drive({"sort|1", "rows|3"})), (Lines{"3000000000", "100", "4294967297"}));
  EXPECT_EQ(sizes(Drive({"sort|1", "rows|3"})), (Lines{"4294967297", "100", "3000000000"}));
  Drive({"press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

// A click on a partition that is not available is refused before the row
// changes, so the screen never shows it selected; a row that is available
// shows its selection (the check can see one).
TEST_F(WizardTest, AnUnavailableRowIsNeverPaintedSelected) {
  Start();
  ToSelectPage();
  Drive({"rows|4", "clickrow|0|left", "selected|0"});
  EXPECT_EQ(Drive({"highlight|0", "highlight|2"}), (Lines{"highlight 0 painted", "highlight 2 clear"}));
  Drive({"clickrow|2|left", "selected|-", "buttons|B"});
  EXPECT_EQ(Drive({"highlight|2", "highlight|0", Shot("clicked")}), (Lines{"highlight 2 clear", "highlight 0 clear"}));
  Drive({"select|1,2", "selected|1"});
  EXPECT_EQ(Drive({"highlight|2"}), Lines{"highlight 2 clear"});
  Drive({"press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

// Every column shows its header and its cells whole: on filling, and after
// a label is edited to something wider.
TEST_F(WizardTest, ColumnsAreAsWideAsTheirHeadersAndCells) {
  Start();
  ToSelectPage();
  EXPECT_EQ(Last(Drive({"rows|4", "widths"})), "widths ok");
  Drive({"select|0", "buttons|BN", "press|next", "page|Stamp disks"});
  EXPECT_EQ(Last(Drive({"rows|1", "widths"})), "widths ok");
  const std::string wide = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
  EXPECT_EQ(Drive({"edit|0|" + wide + "|enter", "rows|1", "widths", Shot("wide")}),
            (Lines{"row 0|" + wide + "|\\Device\\Harddisk1\\Partition1|100", "widths ok"}));
  EXPECT_EQ(Drive({"edit|0|A|enter", "rows|1", "widths"}),
            (Lines{"row 0|A|\\Device\\Harddisk1\\Partition1|100", "widths ok"}));
  Drive({"press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(WizardTest, DeleteRunRemovesTheChosenStamp) {
  Start();
  Drive({"page|diskstamp operation", "click|5", "buttons|N", "press|next", "page|Delete stamps", "buttons|B"});
  EXPECT_EQ(Drive({"rows|1"}), Lines{"row 0|DATA0|\\Device\\Harddisk3\\Partition1|300"});
  Drive({"widths", "select|0", "buttons|BN", Shot("delete"), "press|next", "page|Message QSV", "buttons|BF",
         "press|finish"});
  EXPECT_EQ(ExitCode(), 0u);
  Lines log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "stamp_run 3 diskstampw -delete DATA0 -> 0");
  EXPECT_EQ(log.back(), "stamp_close");
  EXPECT_EQ(Table(),
            "\\Device\\Harddisk1\\Partition1 100 free\n"
            "\\Device\\Harddisk1\\Partition2 200 data\n"
            "\\Device\\Harddisk2\\Partition1 50 busy\n"
            "\\Device\\Harddisk3\\Partition1 300 free\n");
}

TEST_F(WizardTest, DeleteLabelsIsDisabledWithoutStamps) {
  Start("\\Device\\Harddisk1\\Partition1 100 free\n\\Device\\Harddisk1\\Partition2 200 data\n");
  EXPECT_EQ(Drive({"page|diskstamp operation", "enabled|5", "enabled|4"}), (Lines{"enabled 5 0", "enabled 4 1"}));
  Drive({"press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(WizardTest, NoPartitionsGiveEmptyListsAndNoMessage) {
  Start("# nothing here\n");
  EXPECT_EQ(Drive({"page|diskstamp operation", "nobox", "enabled|5"}), Lines{"enabled 5 0"});
  ToSelectPage();
  Drive({"rows|0", "nobox", "buttons|B", "press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(WizardTest, FailedRunShowsTheLibrarysTextAndStillCloses) {
  Start(kTable, "stamp_run");
  ToSelectPage();
  Drive({"rows|4", "select|0", "buttons|BN", "press|next", "page|Stamp disks", "rows|1", "press|next",
         "page|Message QSV", "buttons|BF", "press|finish"});
  EXPECT_EQ(Drive({"answer|Diskstamp Error|ok"}), Lines{"box Diskstamp Error|stamp_run: injected failure"});
  EXPECT_EQ(ExitCode(), 0u);
  Lines log = Log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "stamp_run 5 diskstampw -add -force \\Device\\Harddisk1\\Partition1 DATA1 -> -1");
  EXPECT_EQ(log[log.size() - 2], "stamp_error_text");
  EXPECT_EQ(log.back(), "stamp_close");
  EXPECT_EQ(Table(), kTable);
}

TEST_F(WizardTest, CancelEndsWithoutRunOrClose) {
  Start();
  ToSelectPage();
  Drive({"rows|4", "select|0", "buttons|BN", "press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
  EXPECT_EQ(Only(Log(), "stamp_run"), Lines{});
  EXPECT_EQ(Only(Log(), "stamp_close"), Lines{});
  EXPECT_EQ(Table(), kTable);
}

TEST_F(WizardTest, UnreadableTableIsReportedAndTheWizardGoesOn) {
  Start(std::nullopt);
  std::string missing = table_;
  EXPECT_EQ(Drive({"answer|Diskstamp Error|ok"}), Lines{"box Diskstamp Error|Cannot open disk table " + missing});
  EXPECT_EQ(Drive({"page|diskstamp operation", "enabled|5"}), Lines{"enabled 5 0"});
  Drive({"press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(WizardTest, WithoutPrefixTheCurrentLabelsShowAndEmptyOnesBlockNext) {
  Start();
  ToSelectPage();
  EXPECT_EQ(Last(Drive({"rows|4", "click|3", "enabled|2", "checked|3"})), "checked 3 0");
  EXPECT_EQ(Drive({"enabled|2"}), Lines{"enabled 2 0"});
  Drive({"select|0,3", "buttons|BN", "press|next",
         "answer|FORCE required|yes", "page|Stamp disks"});
  EXPECT_EQ(Drive({"rows|2", "buttons|B"}),
            (Lines{"row 0||\\Device\\Harddisk1\\Partition1|100", "row 1|DATA0|\\Device\\Harddisk3\\Partition1|300"}));
  // A key press, a click or a right click opens the label edit, which
  // takes at most 32 characters; a label that breaks the rules is refused
  // with the library's text.
  EXPECT_EQ(Drive({"clickrow|1|right", "editing|1", "limit|0"}), Lines{"limit 0 32"});
  Drive({"edit|1|DATA0|enter", "clickrow|0|left", "editing|1"});
  Drive({"key|0|n", "editing|1"});
  EXPECT_EQ(At(Drive({"edit|0|9lives|enter", "answer|Diskstamp Error|ok", "rows|2", "buttons|B"}), 0),
            "box Diskstamp Error|Invalid stamp name \"9lives\": it must begin with a letter");
  EXPECT_EQ(At(Drive({"edit|0|new_1|enter", "buttons|BN", "rows|2"}), 0), "row 0|NEW_1|\\Device\\Harddisk1\\Partition1|100");
  // A cancelled edit keeps the label, unless its text was emptied.
  EXPECT_EQ(At(Drive({"edit|1|other|escape", "buttons|BN", "rows|2"}), 1), "row 1|DATA0|\\Device\\Harddisk3\\Partition1|300");
  EXPECT_EQ(At(Drive({"edit|1||escape", "buttons|B", "rows|2"}), 1), "row 1||\\Device\\Harddisk3\\Partition1|300");
  Drive({"press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

TEST_F(WizardTest, BackAndOnAgainRegeneratesTheNames) {
  Start();
  ToSelectPage();
  Drive({"rows|4", "select|0", "buttons|BN", "press|next", "page|Stamp disks", "rows|1", "edit|0|mine|enter"});
  EXPECT_EQ(Drive({"rows|1"}), Lines{"row 0|MINE|\\Device\\Harddisk1\\Partition1|100"});
  Drive({"press|back", "page|Select disks", "rows|4", "select|0", "buttons|BN", "press|next", "page|Stamp disks"});
  EXPECT_EQ(Drive({"rows|1"}), Lines{"row 0|DATA1|\\Device\\Harddisk1\\Partition1|100"});
  // Coming back from the last page makes the names afresh too; Finish
  // then takes the labels as they were left.
  Drive({"edit|0|kept|enter", "press|next", "page|Message QSV", "press|back", "page|Stamp disks"});
  EXPECT_EQ(Drive({"rows|1"}), Lines{"row 0|DATA1|\\Device\\Harddisk1\\Partition1|100"});
  Drive({"edit|0|kept|enter", "press|next", "page|Message QSV", "buttons|BF", "press|finish"});
  EXPECT_EQ(ExitCode(), 0u);
  Lines log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "stamp_run 5 diskstampw -add -force \\Device\\Harddisk1\\Partition1 KEPT -> 0");
}

TEST_F(WizardTest, NameThatDoesNotFitLeavesTheLabelEmpty) {
  Start();
  ToSelectPage();
  std::string prefix(32, 'P');
  Drive({"rows|4", "settext|2|" + prefix, "select|0", "buttons|BN", "press|next"});
  EXPECT_EQ(Drive({"answer|Diskstamp Error|ok"}),
            Lines{"box Diskstamp Error|No stamp name with prefix " + prefix + " fits in 32 characters"});
  EXPECT_EQ(Drive({"page|Stamp disks", "rows|1", "buttons|B"}), Lines{"row 0||\\Device\\Harddisk1\\Partition1|100"});
  Drive({"press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

// The last page from the keyboard, with real key strokes: Finish has the
// focus when the page shows, so Enter finishes (and runs the command) and
// Escape cancels.
TEST_F(WizardTest, TheLastPageAnswersTheKeyboard) {
  Start();
  ToSelectPage();
  Drive({"rows|4", "select|0", "buttons|BN", "press|next", "page|Stamp disks", "rows|1", "press|next",
         "page|Message QSV", "buttons|BF"});
  EXPECT_EQ(Drive({"focus"}), Lines{"focus Button|Finish"});
  Drive({"keys|enter"});
  EXPECT_EQ(ExitCode(), 0u);
  Lines log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "stamp_run 5 diskstampw -add -force \\Device\\Harddisk1\\Partition1 DATA1 -> 0");
}

TEST_F(WizardTest, EscapeOnTheLastPageCancels) {
  Start();
  ToSelectPage();
  Drive({"rows|4", "select|0", "buttons|BN", "press|next", "page|Stamp disks", "rows|1", "press|next",
         "page|Message QSV", "buttons|BF", "keys|tab"});
  EXPECT_NE(Drive({"focus"}), Lines{"focus -"});
  Drive({"keys|escape"});
  EXPECT_EQ(ExitCode(), 0u);
  EXPECT_EQ(Only(Log(), "stamp_run"), Lines{});
  EXPECT_EQ(Table(), kTable);
}

// A label typed from the keyboard alone, with real key strokes: on the
// stamp page the first row has the focus, the letter that opens its edit
// is the label's first letter, Enter ends the edit and the next Enter goes
// on to the last page.
TEST_F(WizardTest, ALabelIsTypedFromTheKeyboard) {
  Start();
  ToSelectPage();
  Drive({"rows|4", "select|0", "buttons|BN", "press|next", "page|Stamp disks", "rows|1", "focusedrow|0"});
  // The first keys bring the sheet to the front, which gives the list the
  // focus again a moment later: an edit open by then would end. Up on the
  // first row changes nothing.
  Drive({"keys|up", "focusedrow|0", "keys|m", "editing|1", "keys|i,n,e,enter", "editing|0"});
  EXPECT_EQ(Drive({"page|Stamp disks", "rows|1"}), Lines{"row 0|MINE|\\Device\\Harddisk1\\Partition1|100"});
  Drive({"keys|enter", "page|Message QSV", "keys|enter"});
  EXPECT_EQ(ExitCode(), 0u);
  Lines log = Log();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "stamp_run 5 diskstampw -add -force \\Device\\Harddisk1\\Partition1 MINE -> 0");
}

// The arrow keys pass a partition that is not available: the focus moves
// onto its row, which is never selected, and on to the next row.
TEST_F(WizardTest, TheArrowKeysPassAnUnavailableRow) {
  Start();
  ToSelectPage();
  Drive({"rows|4", "clickrow|1|left", "selected|1", "focusedrow|1", "keys|down", "focusedrow|2", "selected|-",
         "buttons|B", "keys|down", "focusedrow|3", "selected|3", "buttons|BN", "keys|up", "focusedrow|2",
         "selected|-", "keys|up", "focusedrow|1", "selected|1"});
  EXPECT_EQ(Drive({"highlight|2"}), Lines{"highlight 2 clear"});
  Drive({"press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

// The prefix check box is as wide as its mark and its whole text.
TEST_F(WizardTest, ThePrefixCheckBoxShowsItsWholeText) {
  Start();
  ToSelectPage();
  EXPECT_EQ(Drive({"rows|4", "fits|3", Shot("prefix")}), (Lines{"row 0||\\Device\\Harddisk1\\Partition1|100|Unstamped",
                                                        "row 1||\\Device\\Harddisk1\\Partition2|200|Existing data",
                                                        "row 2||\\Device\\Harddisk2\\Partition1|50|Not available",
                                                        "row 3|DATA0|\\Device\\Harddisk3\\Partition1|300|Stamped",
                                                        "fits 3 ok"}));
  Drive({"press|cancel"});
  EXPECT_EQ(ExitCode(), 0u);
}

}  // namespace
