// The stamping library's contract as the wizard relies on it, checked
// against the stand-in DLL itself, bound by ordinal as the wizard binds it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "drxtest.h"
#include "stamp_library.h"

using drxtest::ScratchDir;

namespace {

// Each line gives a device, its size in MB, a state word and an optional label, and lines starting
// with '#' are skipped. The walk test shows free maps to state 0, busy to 1, data to 2, and a
// labelled free line to 3.
const char kTable[] =
    "# partitions of the test machine\n"
    "\\Device\\Harddisk1\\Partition1 100 free\n"
    "\\Device\\Harddisk1\\Partition2 200 data\n"
    "\\Device\\Harddisk2\\Partition1 50 busy\n"
    "\\Device\\Harddisk3\\Partition1 300 free DATA0\n";

// The pointers are bound by ordinal as the wizard binds them, but a missing one is left null
// instead of failing the load, so complete() and the build test can see exactly which ones are
// absent.
class Library : public StampLibrary {
 public:
  explicit Library(const std::string& file) {
    module_.reset(LoadLibraryA(drxtest::Join(drxtest::BinDir(), file).c_str()));
    // When the DLL does not load, every pointer stays null, complete() returns false, and SetUp's
    // assertion stops the test.
    if (!module_.valid()) return;
    first = Bind<drximr_first_fn>(DRXIMR_ORD_FIRST);
    next = Bind<drximr_next_fn>(DRXIMR_ORD_NEXT);
    generate_name = Bind<drximr_generate_name_fn>(DRXIMR_ORD_GENERATE_NAME);
    check_label = Bind<drximr_check_label_fn>(DRXIMR_ORD_CHECK_LABEL);
    run = Bind<drximr_run_fn>(DRXIMR_ORD_RUN);
    error_text = Bind<drximr_error_text_fn>(DRXIMR_ORD_ERROR_TEXT);
    close = Bind<drximr_close_fn>(DRXIMR_ORD_CLOSE);
  }
  bool complete() const { return first && next && generate_name && check_label && run && error_text && close; }
  // Error() reads the library's last error text with a null session.
  std::string Error() {
    char buf[DRXIMR_ERROR_BUFFER];
    error_text(nullptr, buf, sizeof buf);
    return buf;
  }
  template <typename Fn>
  Fn Bind(int ordinal) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_.get(), MAKEINTRESOURCEA(ordinal))));
  }

 private:
  common::Library module_;
};

class DrxImrTest : public ::testing::Test {
 protected:
  // Each test gets its own copy of the table in a scratch directory and its own log, and the
  // library finds both through these environment variables.
  void SetUp() override {
    table_ = dir_.Put("disks.txt", kTable);
    SetEnvironmentVariableA("DRXIMR_DISKS", table_.c_str());
    SetEnvironmentVariableA("DRXIMR_LOG", (dir_ / "log.txt").c_str());
    ASSERT_TRUE(lib_.complete());
  }
  // Clearing the variables keeps this fixture's paths from reaching tests that run later in the
  // same process.
  void TearDown() override {
    SetEnvironmentVariableA("DRXIMR_DISKS", nullptr);
    SetEnvironmentVariableA("DRXIMR_LOG", nullptr);
  }

  // The argv pointers point into the args copy, which lives for the whole call. The count is
  // passed explicitly, and no null entry ends the array.
  int Run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    return lib_.run(session_, static_cast<int>(argv.size()), argv.data());
  }
  std::string Table() { return drxtest::ReadFile(table_).value_or("<missing>"); }

  ScratchDir dir_{"drximr"};
  std::string table_;
  Library lib_{"DRXIMR.dll"};
  void* session_ = nullptr;
};

TEST_F(DrxImrTest, WalkFillsTheRecordHeadOnlyAndEndsForGood) {
  struct Expect { const char* device; uint64_t size; int state; const char* status; const char* label; };
  const Expect want[] = {
      {"\\Device\\Harddisk1\\Partition1", 100, 0, "Unstamped", ""},
      {"\\Device\\Harddisk1\\Partition2", 200, 2, "Existing data", ""},
      {"\\Device\\Harddisk2\\Partition1", 50, 1, "Not available", ""},
      {"\\Device\\Harddisk3\\Partition1", 300, 3, "Stamped", "DATA0"},
  };
  // The buffer is larger than the record and prefilled with 0xAB, so any byte the library writes
  // past DRXIMR_RECORD_SIZE shows up as a changed guard byte.
  unsigned char record[280];
  memset(record, 0xAB, sizeof record);
  DrxImrRecord* r = reinterpret_cast<DrxImrRecord*>(record);
  for (size_t i = 0; i < 4; i++) {
    int result = i == 0 ? lib_.first(&session_, 0, r) : lib_.next(session_, r);
    ASSERT_EQ(result, DRXIMR_FILLED) << i;
    EXPECT_STREQ(r->device, want[i].device);
    EXPECT_EQ(r->size_mb, want[i].size);
    EXPECT_EQ(r->state, want[i].state);
    EXPECT_STREQ(r->status, want[i].status);
    EXPECT_STREQ(r->label, want[i].label);
    for (size_t b = DRXIMR_RECORD_SIZE; b < sizeof record; b++) ASSERT_EQ(record[b], 0xAB) << "byte " << b;
  }
  // Once the walk has ended, every further next call keeps returning DRXIMR_NO_MORE.
  EXPECT_EQ(lib_.next(session_, r), DRXIMR_NO_MORE);
  EXPECT_EQ(lib_.next(session_, r), DRXIMR_NO_MORE);
  // A new walk replaces the session without closing the old one.
  void* old = session_;
  // A second first call hands out a fresh session, and only that new session is closed here.
  EXPECT_EQ(lib_.first(&session_, 0, r), DRXIMR_FILLED);
  EXPECT_NE(session_, old);
  EXPECT_EQ(lib_.close(session_), 0);
}

TEST_F(DrxImrTest, MissingOrEmptyTable) {
  DrxImrRecord r;
  SetEnvironmentVariableA("DRXIMR_DISKS", (dir_ / "none.txt").c_str());
  // A table that cannot be opened gives 2 and still stores a session, so error_text can report the
  // path afterwards.
  EXPECT_EQ(lib_.first(&session_, 0, &r), 2);
  EXPECT_NE(session_, nullptr) << "a session is stored also on failure";
  EXPECT_EQ(lib_.Error(), "Cannot open disk table " + (dir_ / "none.txt"));
  // The text is cut to the buffer and always terminated.
  char small[8];
  memset(small, 'x', sizeof small);
  // Eight bytes hold seven characters and the terminator, which is exactly "Cannot ".
  lib_.error_text(session_, small, sizeof small);
  EXPECT_STREQ(small, "Cannot ");

  SetEnvironmentVariableA("DRXIMR_DISKS", dir_.Put("empty.txt", "# none\n\n").c_str());
  // A table that holds only comment and blank lines ends the walk at once rather than failing.
  EXPECT_EQ(lib_.first(&session_, 0, &r), DRXIMR_NO_MORE);

  // A setting too long for a path is the table that cannot be opened, not
  // the default table in its place.
  for (size_t length : {MAX_PATH + 1, 2 * MAX_PATH}) {
    // The directory, a separator and at least MAX_PATH+1 letters together run past MAX_PATH.
    std::string too_long = dir_ / std::string(length, 'd');
    SetEnvironmentVariableA("DRXIMR_DISKS", too_long.c_str());
    EXPECT_EQ(lib_.first(&session_, 0, &r), 2) << length;
    EXPECT_EQ(lib_.Error(), "Cannot open disk table " + too_long) << length;
  }

  // Without the setting the table is the one beside the library.
  SetEnvironmentVariableA("DRXIMR_DISKS", nullptr);
  EXPECT_EQ(lib_.first(&session_, 0, &r), 2);
  // With the variable unset, the table looked for is drximr_disks.txt in the library's own
  // directory, and it is absent there.
  EXPECT_EQ(lib_.Error(), "Cannot open disk table " + drxtest::Join(drxtest::BinDir(), "drximr_disks.txt"));
}

TEST_F(DrxImrTest, LabelRules) {
  struct Case { const char* label; bool ok; };
  // The cases show the rules: a label must begin with a letter and use only letters, digits and
  // '_', from 1 to 32 characters. The 32-character case is accepted, and the one with a 33rd
  // character is refused.
  const Case cases[] = {
      {"data1", true}, {"DATA_2", true}, {"A", true}, {"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", true},
      {"", false}, {"1abc", false}, {"_x", false}, {"a-b", false}, {"a b", false},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lib_.check_label(nullptr, c.label) == 0, c.ok) << c.label;
    if (!c.ok) {
      // The check only compares the start of the message, because the reason that follows differs
      // from rule to rule.
      EXPECT_EQ(lib_.Error().rfind(std::string("Invalid stamp name \"") + c.label + "\": ", 0), 0u);
    }
  }
}

TEST_F(DrxImrTest, GeneratedNamesSkipStampsInUseAndContinueTheWalk) {
  DrxImrRecord r;
  ASSERT_EQ(lib_.first(&session_, 0, &r), DRXIMR_FILLED);
  char name[DRXIMR_NAME_BUFFER] = "";
  // The buffer carries the previous name forward. Starting from "", DATA0 is skipped because
  // Harddisk3 already holds it, which gives DATA1, and passing DATA1 back in gives DATA2.
  ASSERT_EQ(lib_.generate_name(session_, "DATA", name), 0);
  EXPECT_STREQ(name, "DATA1");
  ASSERT_EQ(lib_.generate_name(session_, "DATA", name), 0);
  EXPECT_STREQ(name, "DATA2");
  name[0] = 0;
  ASSERT_EQ(lib_.generate_name(session_, "DATA", name), 0);
  EXPECT_STREQ(name, "DATA1") << "an empty buffer starts a new walk";

  char other[DRXIMR_NAME_BUFFER] = "";
  std::string prefix31(31, 'P'), prefix32(32, 'P');
  // A 31-character prefix plus the digit "0" makes exactly 32 characters. A 32-character prefix
  // leaves no room for any digit, so the call fails and leaves the buffer empty.
  EXPECT_EQ(lib_.generate_name(session_, prefix31.c_str(), other), 0);
  EXPECT_EQ(std::string(other), prefix31 + "0");
  strcpy(other, "");
  EXPECT_NE(lib_.generate_name(session_, prefix32.c_str(), other), 0);
  EXPECT_STREQ(other, "") << "nothing is written when no name fits";
  EXPECT_EQ(lib_.Error(), "No stamp name with prefix " + prefix32 + " fits in 32 characters");
  EXPECT_NE(lib_.generate_name(session_, "9X", other), 0);
}

TEST_F(DrxImrTest, RunAddsAndDeletesStamps) {
  // Labels are stored in upper case, so "mine" becomes MINE. Partition2 holds data, and -force is
  // what allows it to be stamped.
  ASSERT_EQ(Run({"diskstampw", "-add", "-force", "\\Device\\Harddisk1\\Partition1", "mine",
                 "\\Device\\Harddisk1\\Partition2", "DATA2"}), 0);
  EXPECT_EQ(Table(),
            "# partitions of the test machine\n"
            "\\Device\\Harddisk1\\Partition1 100 free MINE\n"
            "\\Device\\Harddisk1\\Partition2 200 data DATA2\n"
            "\\Device\\Harddisk2\\Partition1 50 busy\n"
            "\\Device\\Harddisk3\\Partition1 300 free DATA0\n");
  // Re-stamping a partition may take over a stamp that the same run frees.
  ASSERT_EQ(Run({"diskstampw", "-add", "-force", "\\Device\\Harddisk1\\Partition1", "DATA2",
                 "\\Device\\Harddisk1\\Partition2", "MINE"}), 0);
  // A stamp is deleted by name in any case, so "mine" removes MINE from Partition1 and DATA0 is
  // taken off Harddisk3.
  ASSERT_EQ(Run({"diskstampw", "-delete", "DATA0", "mine"}), 0);
  EXPECT_EQ(Table(),
            "# partitions of the test machine\n"
            "\\Device\\Harddisk1\\Partition1 100 free DATA2\n"
            "\\Device\\Harddisk1\\Partition2 200 data\n"
            "\\Device\\Harddisk2\\Partition1 50 busy\n"
            "\\Device\\Harddisk3\\Partition1 300 free\n");
  std::vector<std::string> files;
  WIN32_FIND_DATAA fd;
  common::FindHandle h(FindFirstFileA((dir_ / "*").c_str(), &fd));
  ASSERT_TRUE(h.valid());
  do files.push_back(fd.cFileName); while (FindNextFileA(h.get(), &fd));
  // The four entries are ".", "..", the table and the log, so the rewrite left no other file
  // behind.
  EXPECT_EQ(files.size(), 4u) << "., .., the table and the log; no temporary file is left";
}

TEST_F(DrxImrTest, RunRefusesBadVectorsAndChangesNothing) {
  const std::string p1 = "\\Device\\Harddisk1\\Partition1", p2 = "\\Device\\Harddisk1\\Partition2";
  struct Case { std::vector<std::string> argv; std::string error; };
  const Case cases[] = {
      {{"diskstampw"}, "Usage: diskstamp -add [-force] (device label)... | -delete label..."},
      {{"diskstampw", "-add", "-force", p1}, "Usage: diskstamp -add [-force] (device label)..."},
      {{"diskstampw", "-add", "-force", "\\Device\\Harddisk9\\Partition1", "X"},
       "Unknown device \\Device\\Harddisk9\\Partition1"},
      {{"diskstampw", "-add", "-force", "\\Device\\Harddisk2\\Partition1", "X"},
       "Device \\Device\\Harddisk2\\Partition1 is not available"},
      {{"diskstampw", "-add", p2, "X"}, "Device " + p2 + " is in use; -force is required"},
      {{"diskstampw", "-add", "-force", p1, "9x"}, "Invalid stamp name \"9x\": it must begin with a letter"},
      {{"diskstampw", "-add", "-force", p1, "A", p2, "a"}, "Stamp A is named twice"},
      {{"diskstampw", "-add", "-force", p1, "data0"},
       "Stamp DATA0 is already in use on \\Device\\Harddisk3\\Partition1"},
      {{"diskstampw", "-delete", "NOPE"}, "No partition is stamped NOPE"},
      {{"diskstampw", "-delete"}, "No stamp to delete"},
  };
  for (const Case& c : cases) {
    // A refused vector returns -1, leaves its text for error_text, and leaves the table byte for
    // byte as kTable.
    EXPECT_EQ(Run(c.argv), -1) << c.error;
    EXPECT_EQ(lib_.Error(), c.error);
    EXPECT_EQ(Table(), kTable);
  }
}

// Devices are looked up in any case; a stamp that a hand-edited table
// gives twice belongs to its first line until that line loses it.
TEST_F(DrxImrTest, LookupsIgnoreCaseAndTakeTheFirstLineOfAStamp) {
  // This rewrites the same disks.txt that DRXIMR_DISKS already points to, so no variable needs to
  // change.
  table_ = dir_.Put("disks.txt",
                    "\\Device\\Harddisk1\\Partition1 100 free\n"
                    "\\Device\\Harddisk1\\Partition2 200 free TWICE\n"
                    "\\Device\\Harddisk1\\Partition3 300 free twice\n");
  ASSERT_EQ(Run({"diskstampw", "-add", "\\DEVICE\\harddisk1\\PARTITION1", "mine"}), 0) << lib_.Error();
  // Partition1 now holds MINE, so stamping it again without -force is refused before the duplicate
  // stamp is even considered.
  EXPECT_EQ(Run({"diskstampw", "-add", "\\Device\\Harddisk1\\Partition1", "twice"}), -1);
  EXPECT_EQ(lib_.Error(), "Device \\Device\\Harddisk1\\Partition1 is in use; -force is required");
  EXPECT_EQ(Run({"diskstampw", "-add", "-force", "\\device\\harddisk1\\partition1", "twice"}), -1);
  EXPECT_EQ(lib_.Error(), "Stamp TWICE is already in use on \\Device\\Harddisk1\\Partition2");
  // The delete takes TWICE from Partition2, its first line. Partition3 keeps the label and is
  // written back in upper case as TWICE.
  ASSERT_EQ(Run({"diskstampw", "-delete", "twice"}), 0) << lib_.Error();
  EXPECT_EQ(Table(),
            "\\Device\\Harddisk1\\Partition1 100 free MINE\n"
            "\\Device\\Harddisk1\\Partition2 200 free\n"
            "\\Device\\Harddisk1\\Partition3 300 free TWICE\n");
  // In one run: the stamp moves from the line that gives it up to another.
  ASSERT_EQ(Run({"diskstampw", "-add", "-force", "\\Device\\Harddisk1\\Partition3", "other",
                 "\\Device\\Harddisk1\\Partition2", "Twice"}), 0) << lib_.Error();
  // After the swap, OTHER belongs to Partition3, so Partition1 cannot take it.
  EXPECT_EQ(Run({"diskstampw", "-add", "-force", "\\Device\\Harddisk1\\Partition1", "other"}), -1);
  EXPECT_EQ(lib_.Error(), "Stamp OTHER is already in use on \\Device\\Harddisk1\\Partition3");
  ASSERT_EQ(Run({"diskstampw", "-delete", "TWICE", "OTHER", "MINE"}), 0) << lib_.Error();
  EXPECT_EQ(Run({"diskstampw", "-delete", "twice"}), -1);
  EXPECT_EQ(lib_.Error(), "No partition is stamped TWICE");
  // A device given twice in the table is refused.
  std::string dup = dir_.Put("dup.txt",
                             "\\Device\\Harddisk1\\Partition1 100 free\n"
                             "\\Device\\Harddisk01\\Partition1 100 free\n"
                             "\\Device\\Harddisk1\\Partition1 100 data\n");
  SetEnvironmentVariableA("DRXIMR_DISKS", dup.c_str());
  DrxImrRecord r;
  EXPECT_EQ(lib_.first(&session_, 0, &r), 2);
  EXPECT_EQ(lib_.Error(), "Disk table " + dup + " line 3 is not valid");
}

// A size is decimal digits that fit 64 bits; anything else would be
// written back as another number by the next run that saves the table.
TEST_F(DrxImrTest, SizesAreDigitsWithinSixtyFourBits) {
  const std::string p1 = "\\Device\\Harddisk1\\Partition1 ";
  struct Case { const char* size; bool ok; };
  // 18446744073709551615 is the largest 64-bit value and the next integer overflows. A sign or an
  // exponent is refused just as an overflow is.
  const Case cases[] = {
      {"0", true}, {"18446744073709551615", true}, {"-5", false}, {"+5", false},
      {"18446744073709551616", false}, {"99999999999999999999", false}, {"5e3", false},
  };
  for (const Case& c : cases) {
    // The second partition gives Run something to stamp, which forces the table to be rewritten
    // with the first line's size as it was parsed.
    std::string text = p1 + c.size + " free\n\\Device\\Harddisk2\\Partition1 10 free\n";
    table_ = dir_.Put("disks.txt", text);
    DrxImrRecord r;
    ASSERT_EQ(lib_.first(&session_, 0, &r), c.ok ? DRXIMR_FILLED : 2) << c.size;
    if (!c.ok) {
      EXPECT_EQ(lib_.Error(), "Disk table " + table_ + " line 1 is not valid") << c.size;
      continue;
    }
    EXPECT_EQ(std::to_string(r.size_mb), c.size);
    ASSERT_EQ(Run({"diskstampw", "-add", "\\Device\\Harddisk2\\Partition1", "B"}), 0) << lib_.Error();
    EXPECT_EQ(Table(), p1 + c.size + " free\n\\Device\\Harddisk2\\Partition1 10 free B\n");
  }
}

// The log gets one line per call in call order, and the run's line includes its argument count, 3
// here.
TEST_F(DrxImrTest, LogRecordsEachCall) {
  DrxImrRecord r;
  lib_.first(&session_, 0, &r);
  char name[DRXIMR_NAME_BUFFER] = "";
  lib_.generate_name(session_, "DATA", name);
  lib_.check_label(session_, "data1");
  Run({"diskstampw", "-delete", "DATA0"});
  lib_.close(session_);
  EXPECT_EQ(drxtest::ReadFile(dir_ / "log.txt").value_or(""),
            "stamp_first -> 0\n"
            "stamp_generate_name DATA \"\" -> 0 DATA1\n"
            "stamp_check_label data1 -> 0\n"
            "stamp_run 3 diskstampw -delete DATA0 -> 0\n"
            "stamp_close\n");
}

TEST(DrxImrBuilds, InjectedFailureAndTheBuildWithoutOrdinalNine) {
  _putenv("DRX_STANDIN_FAIL=stamp_run");
  Library lib("DRXIMR.dll");
  ASSERT_TRUE(lib.complete());
  char program[] = "diskstampw", del[] = "-delete", label[] = "X";
  char* argv[] = {program, del, label};
  // Even with a null session, the run fails with -1 and leaves the injected text for error_text.
  EXPECT_EQ(lib.run(nullptr, 3, argv), -1);
  EXPECT_EQ(lib.Error(), "stamp_run: injected failure");
  _putenv("DRX_STANDIN_FAIL=");

  // In this build, first and close are bound but error_text is not, the same DLL the binding test
  // uses for a missing entry point.
  Library no9("DRXIMR_no9.dll");
  EXPECT_NE(no9.first, nullptr);
  EXPECT_NE(no9.close, nullptr);
  EXPECT_EQ(no9.error_text, nullptr);
}

}  // namespace
