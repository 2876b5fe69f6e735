// Raw dumps saved and translated, the instance lookup through the service
// key, and the critical-section report.
#include <gtest/gtest.h>

#include <regex>

#include "common/ansi_names.h"
#include "host.h"
#include "target_fixture.h"

using sptest::DumpSection;
using sptest::MapFile;
using sptest::Peek;
using sptest::RunPeek;
using sptest::SymSpec;
using sptest::Target;

namespace {

bool Has(const Peek& p, const std::string& text) { return p.out.find(text) != std::string::npos; }

uint32_t U32(const std::string& s, size_t at) {
  uint32_t v;
  memcpy(&v, s.data() + at, 4);
  return v;
}

class RawDumpRun : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(target_.ok());
    pid_ = std::to_string(target_.pid());
  }
  // The map file beside the target, so that translations give names. The
  // target is this test's own copy: a map beside the one built with the
  // tests would be another test's too, and its clean-up this test's loss.
  void PutMap() {
    std::string map = target_.exe().substr(0, target_.exe().size() - 4) + ".map";
    ASSERT_TRUE(drxtest::WriteFile(map, MapFile(0x180000000ull, {{"map_stage_three", target_.Hex("rva.stage_three")},
                                                                 {"map_stage_two", target_.Hex("rva.stage_two")}})));
    map_ = map;
  }
  void TearDown() override {
    if (!map_.empty()) DeleteFileA(map_.c_str());
  }
  // The target program and the library it loads, copied into a folder.
  static std::string OwnCopy(const drxtest::ScratchDir& folder) {
    std::string exe = folder / "sp_target.exe";
    if (!CopyFileA(drxtest::TestProgram("sp_target").c_str(), exe.c_str(), FALSE) ||
        !CopyFileA((drxtest::TestDir() + "\\sp_fixdll.dll").c_str(), (folder / "sp_fixdll.dll").c_str(), FALSE)) {
      return "";
    }
    return exe;
  }
  drxtest::ScratchDir own_{"spown"};
  std::string own_exe_ = OwnCopy(own_);
  Target target_{"TST2", {}, own_exe_.empty() ? own_ / "missing.exe" : own_exe_};
  std::string pid_;
  std::string map_;
  drxtest::ScratchDir dir_{"spraw"};
};

TEST_F(RawDumpRun, SavedDumpTranslatesToTheSameReportsWhileTheProcessRuns) {
  std::string base = dir_ / "dump";
  Peek save = RunPeek({"-r", base, "-p", pid_});
  std::string file = base + "." + pid_;
  auto bytes = drxtest::ReadFile(file);
  ASSERT_TRUE(bytes) << save.out;
  uint32_t threads = U32(*bytes, 8), modules = U32(*bytes, 1036);
  EXPECT_EQ(U32(*bytes, 0), 0xDE0BAAD1u);
  EXPECT_EQ(U32(*bytes, 4), target_.pid());
  EXPECT_EQ(threads, target_.Tids().size());
  EXPECT_EQ(bytes->size(), 1040ull + 10616ull * modules + 12144ull * threads);
  for (uint32_t i = 0; i < threads; ++i) {
    size_t rec = 1040 + 10616ull * modules + 12144ull * i;
    uint64_t handle;
    memcpy(&handle, bytes->data() + rec + 128, 8);
    EXPECT_EQ(handle, 0u) << "record " << i;
  }
  // Raw mode names only the modules.
  std::vector<std::string> section = DumpSection(save, target_.Tid("WRK1"));
  ASSERT_GT(section.size(), 5u) << save.out;
  EXPECT_TRUE(Has(save, "  sp_target!0x")) << save.out;
  EXPECT_FALSE(Has(save, "stage_three"));

  // The second run with the same name gets the time in its name.
  RunPeek({"-c", "-r", base, "-p", pid_});
  WIN32_FIND_DATAA found;
  common::FindHandle h(FindFirstFileA((base + ".*-*-*." + pid_).c_str(), &found));
  EXPECT_TRUE(h.valid()) << "no dump named with the time";

  // Translations: with the map file, the module names, or bare addresses.
  PutMap();
  Peek live = RunPeek({"-m", "-d", "-p", pid_});
  Peek mapped = RunPeek({"-m", "-d", "-f", file});
  EXPECT_TRUE(Has(mapped, "pid[" + pid_ + "], threads[" + std::to_string(threads) + "], image[" +
                              target_.command_line() + "]"))
      << mapped.out;
  EXPECT_TRUE(Has(mapped, "  map_stage_three+"));
  // The same report as a live run, for every thread parked where it was
  // (the heartbeat thread moves on between the two).
  for (const char* name : {"WRK1", "WRK2", "WRK3"}) {
    std::vector<std::string> translated = DumpSection(mapped, target_.Tid(name));
    EXPECT_GT(translated.size(), 5u) << name;
    EXPECT_EQ(translated, DumpSection(live, target_.Tid(name))) << name;
  }
  EXPECT_EQ(DumpSection(mapped, target_.Tids()[0]), DumpSection(live, target_.Tids()[0]));
  Peek raw = RunPeek({"-r", "-d", "-f", file});
  EXPECT_EQ(DumpSection(raw, target_.Tid("WRK1")), DumpSection(save, target_.Tid("WRK1")));
  Peek bare = RunPeek({"-d", "-f", file});
  std::vector<std::string> frames = DumpSection(bare, target_.Tid("WRK1"));
  ASSERT_GT(frames.size(), 2u);
  for (size_t i = 2; i < frames.size(); ++i) EXPECT_EQ(frames[i].substr(0, 4), "  0x") << frames[i];

  Peek frozen = RunPeek({"-d", "-freeze", "-f", file});
  EXPECT_TRUE(Has(frozen, "cannot thaw or freeze process from previously saved raw dump\n"));
  for (DWORD tid : target_.Tids()) EXPECT_EQ(target_.SuspendCount(tid), 0);
}

TEST_F(RawDumpRun, CorruptDumpsGetTheirMessageAndNoReport) {
  std::string base = dir_ / "good";
  RunPeek({"-c", "-r", base, "-p", pid_});
  auto good = drxtest::ReadFile(base + "." + pid_);
  ASSERT_TRUE(good);
  uint32_t modules = U32(*good, 1036);
  auto with_u32 = [&](size_t at, uint32_t v) {
    std::string s = *good;
    memcpy(&s[at], &v, 4);
    return s;
  };
  struct Case {
    std::string name, bytes, message;
  };
  std::vector<Case> cases = {
      {"magic", with_u32(0, 0x12345678), "invalid magic value 0x12345678 != 0xde0baad1\nfailed to locate pid for process\n"},
      {"empty", "", "failed to read file header, err 38\nfailed to locate pid for process\n"},
      {"pid", good->substr(0, 6), "failed to read pid from file, err 38\nfailed to locate pid for process\n"},
      // The process id was read: the run goes on to the module table.
      {"header", good->substr(0, 10), "failed to read ntid from file, err 38\n"},
      {"image", good->substr(0, 500), "failed to read image from file, err 38\n"},
      {"modules", good->substr(0, 1040 + 10616 * (modules - 1)), "failed to read all module info, err 38\n"},
      {"module count", with_u32(1036, 0x7FFFFFFF), "failed to read all module info, err 13\n"},
      {"threads", good->substr(0, good->size() - 100), "failed to read thread info, err 38\n"},
      {"thread count", with_u32(8, 50000), "failed to read thread info, err 13\n"},
  };
  for (const Case& c : cases) {
    std::string file = dir_ / ("bad_" + std::to_string(&c - cases.data()));
    ASSERT_TRUE(drxtest::WriteFile(file, c.bytes));
    Peek p = RunPeek({"-f", file});
    EXPECT_EQ(p.exit_code, 1u) << c.name << ": nothing was translated";
    EXPECT_TRUE(Has(p, c.message)) << c.name << ":\n" << p.out;
    EXPECT_FALSE(Has(p, "CPU usage statistics")) << c.name;
    EXPECT_FALSE(Has(p, "Thread stack dump")) << c.name;
  }
}

TEST_F(RawDumpRun, OutputNamesThatAreTakenEndTheRun) {
  std::string base = dir_ / "taken";
  // Both names a run can choose exist for the coming seconds.
  ASSERT_TRUE(drxtest::WriteFile(base + "." + pid_, "x"));
  SYSTEMTIME now;
  GetLocalTime(&now);
  for (int s = 0; s < 20; ++s) {
    FILETIME ft;
    SystemTimeToFileTime(&now, &ft);
    ULARGE_INTEGER u{{ft.dwLowDateTime, ft.dwHighDateTime}};
    u.QuadPart += uint64_t(s) * 10000000ull;
    ft = {u.LowPart, u.HighPart};
    SYSTEMTIME t;
    FileTimeToSystemTime(&ft, &t);
    char clock[16];
    snprintf(clock, sizeof clock, "%02d-%02d-%02d", t.wHour, t.wMinute, t.wSecond);
    drxtest::WriteFile(base + "." + clock + "." + pid_, "x");
  }
  Peek p = RunPeek({"-r", base, "-p", pid_});
  EXPECT_TRUE(std::regex_search(p.out, std::regex("failed to open raw output file .*taken\\.\\d\\d-\\d\\d-\\d\\d\\." +
                                                  pid_ + ", err 80\n")))
      << p.out;
  EXPECT_FALSE(Has(p, "Thread stack dump"));
  EXPECT_EQ(p.exit_code, 1u);
}

// The files the saves write to, beside the names they take.
bool AnythingBeside(const std::string& name) {
  WIN32_FIND_DATAA found;
  common::FindHandle h(FindFirstFileA((name + ".*.tmp").c_str(), &found));
  return h.valid();
}

TEST_F(RawDumpRun, ADumpThatCannotBeWrittenWholeLeavesNoPartOfItUnderItsName) {
  // A disk with room for the header but not for the module table.
  drxtest::SmallTmpfs disk(dir_ / "small", 48);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  std::string base = disk.path() + "\\dump";
  std::string name = base + "." + pid_;
  Peek p = RunPeek({"-c", "-r", base, "-p", pid_});
  EXPECT_TRUE(std::regex_search(p.out, std::regex("failed to dump (raw map|thread) info, err \\d+\n"))) << p.out;
  EXPECT_TRUE(Has(p, "raw output file " + name + " not saved\n")) << p.out;
  EXPECT_TRUE(Has(p, "CPU usage statistics")) << "the reports still follow";
  EXPECT_NE(p.exit_code, 0u);
  auto left = drxtest::ReadFile(name);
  ASSERT_TRUE(left) << "the name the run took stays, empty";
  EXPECT_EQ(left->size(), 0u);
  EXPECT_FALSE(drxtest::FileExists(name + ".part"));

  // With room, the same run saves the whole dump and leaves nothing beside.
  std::string roomy = dir_ / "roomy";
  Peek saved = RunPeek({"-c", "-r", roomy, "-p", pid_});
  EXPECT_EQ(saved.exit_code, 0u) << saved.out;
  auto bytes = drxtest::ReadFile(roomy + "." + pid_);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(U32(*bytes, 0), 0xDE0BAAD1u);
  EXPECT_EQ(bytes->size(), 1040ull + 10616ull * U32(*bytes, 1036) + 12144ull * U32(*bytes, 8));
  EXPECT_FALSE(drxtest::FileExists(roomy + "." + pid_ + ".part"));
  EXPECT_FALSE(AnythingBeside(name));
  EXPECT_FALSE(AnythingBeside(roomy + "." + pid_));
}

TEST_F(RawDumpRun, WhatAKilledSaveLeftBesideADumpGoesAndTheDumpStays) {
  // A run killed while saving left its name, its file beside it, and the
  // next run with the same name takes the name with the time in it.
  std::string base = dir_ / "killed";
  std::string name = base + "." + pid_;
  ASSERT_TRUE(drxtest::WriteFile(name, "an earlier dump"));
  ASSERT_TRUE(drxtest::WriteFile(name + ".stackpeek.tmp", "half a dump"));
  Peek p = RunPeek({"-c", "-r", base, "-p", pid_});
  EXPECT_EQ(p.exit_code, 0u) << p.out;
  EXPECT_EQ(drxtest::ReadFile(name).value_or(""), "an earlier dump");
  EXPECT_FALSE(drxtest::FileExists(name + ".stackpeek.tmp"));
  WIN32_FIND_DATAA found;
  common::FindHandle h(FindFirstFileA((base + ".*-*-*." + pid_).c_str(), &found));
  EXPECT_TRUE(h.valid()) << "no dump named with the time";
}

TEST_F(RawDumpRun, ARunThatEndsBeforeTheSaveLeavesTheNameEmptyAndNothingBeside) {
  // The thread list fails (no such process) after the name was taken.
  std::string base = dir_ / "early";
  Peek p = RunPeek({"-r", base, "-p", "4000000"});
  EXPECT_TRUE(Has(p, "failed to read process thread list\n")) << p.out;
  EXPECT_EQ(p.exit_code, 1u);
  auto left = drxtest::ReadFile(base + ".4000000");
  ASSERT_TRUE(left);
  EXPECT_EQ(left->size(), 0u);
  EXPECT_FALSE(drxtest::FileExists(base + ".4000000.part"));
}

// Folders made below the scratch folder past MAX_PATH, removed with the
// wide calls (the scratch folder's own clean-up takes ANSI paths).
class LongFolders {
 public:
  explicit LongFolders(const std::string& under) : folder_(common::WideFromAnsi(under)) {}
  ~LongFolders() {
    for (auto f = files_.rbegin(); f != files_.rend(); ++f) DeleteFileW(Extended(*f).c_str());
    for (auto d = dirs_.rbegin(); d != dirs_.rend(); ++d) RemoveDirectoryW(Extended(*d).c_str());
  }
  // Goes one folder deeper, with a name of n characters.
  void Down(size_t n, wchar_t c) {
    folder_ += L"\\" + std::wstring(n, c);
    CreateDirectoryW(Extended(folder_).c_str(), nullptr);
    dirs_.push_back(folder_);
  }
  const std::wstring& folder() const { return folder_; }
  // A file that a run makes or the test copies there.
  std::wstring File(const std::wstring& name) {
    files_.push_back(folder_ + L"\\" + name);
    return files_.back();
  }
  static std::wstring Extended(const std::wstring& path) { return L"\\\\?\\" + path; }
  static std::string Ansi(const std::wstring& path) { return common::AnsiFromWide(path); }

 private:
  std::wstring folder_;
  std::vector<std::wstring> dirs_, files_;
};

TEST_F(RawDumpRun, ADumpIsSavedAndTranslatedInAFolderPastMaxPath) {
  LongFolders deep(dir_.path());
  for (int i = 0; i < 3; ++i) deep.Down(100, wchar_t(L'a' + i));
  const std::wstring dump = deep.File(L"hang." + common::WideFromAnsi(pid_));
  ASSERT_GT(dump.size(), 300u);
  const std::string base = LongFolders::Ansi(deep.folder()) + "\\hang";
  Peek saved = RunPeek({"-c", "-r", base, "-p", pid_});
  EXPECT_EQ(saved.exit_code, 0u) << saved.out;
  EXPECT_NE(GetFileAttributesW(LongFolders::Extended(dump).c_str()), INVALID_FILE_ATTRIBUTES) << saved.out;
  PutMap();
  Peek read = RunPeek({"-m", "-d", "-t", "WRK1", "-f", LongFolders::Ansi(dump)});
  EXPECT_EQ(read.exit_code, 0u) << read.out;
  std::vector<std::string> section = DumpSection(read, target_.Tid("WRK1"));
  EXPECT_TRUE(std::any_of(section.begin(), section.end(),
                          [](const std::string& l) { return l.rfind("  map_stage_three+", 0) == 0; }))
      << read.out;

  // A name of 1,023 characters is read; one longer is refused, not cut to
  // the name of the dump it begins with.
  while (deep.folder().size() < 1023 - 240) deep.Down(200, L'x');
  std::wstring longest = deep.File(std::wstring(1023 - deep.folder().size() - 1, L'd'));
  ASSERT_EQ(longest.size(), 1023u);
  ASSERT_TRUE(CopyFileW(LongFolders::Extended(dump).c_str(), LongFolders::Extended(longest).c_str(), FALSE));
  Peek whole = RunPeek({"-m", "-d", "-t", "WRK1", "-f", LongFolders::Ansi(longest)});
  EXPECT_EQ(whole.exit_code, 0u) << whole.out;
  EXPECT_TRUE(Has(whole, "Thread stack dump")) << whole.out;
  const std::string longer = LongFolders::Ansi(longest) + "0";
  Peek cut = RunPeek({"-m", "-d", "-f", longer});
  EXPECT_TRUE(Has(cut, "failed to open raw input file " + longer + ", err 206\n")) << cut.out;
  EXPECT_FALSE(Has(cut, "Thread stack dump"));
  EXPECT_EQ(cut.exit_code, 1u);
}

// ------------------------------------------------------------ words as typed

// A character that the ANSI code page has no place for reaches argv as a
// look-alike ('a' for an a with macron) or as '?'. The ANSI form of such a
// word, or "" when the code page holds the character itself.
std::string LookAlike(const std::wstring& word) {
  char out[512];
  BOOL lost = FALSE;
  int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, word.c_str(), int(word.size()), out, sizeof out, nullptr,
                              &lost);
  if (n <= 0 || !lost) return "";
  n = WideCharToMultiByte(CP_ACP, 0, word.c_str(), int(word.size()), out, sizeof out, nullptr, nullptr);
  return std::string(out, size_t(n > 0 ? n : 0));
}

std::wstring W(const std::string& ansi) { return common::WideFromAnsi(ansi); }

TEST_F(RawDumpRun, WordsThatChooseWhatIsReadOrWrittenMustArriveAsTyped) {
  // "d\u0101ta" arrives as "data": the dump, the output, the instance and
  // the thread it names are not the ones typed.
  const std::wstring typed = L"d\u0101ta";
  if (LookAlike(typed) != "data") GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no look-alike for it";
  const std::string saved = dir_ / "data";
  ASSERT_EQ(RunPeek({"-c", "-r", saved, "-p", pid_}).exit_code, 0u);
  ASSERT_TRUE(drxtest::FileExists(saved + "." + pid_));

  std::string sid = drxtest::UniqueName("SPW");
  drxtest::RegKeyFixture key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\DrovixService" + sid + "data");
  ASSERT_TRUE(key.SetString("ImagePath", target_.command_line(), REG_EXPAND_SZ));
  ASSERT_TRUE(Has(RunPeek({"-c", "-s", sid + "data"}), "pid[" + pid_ + "]")) << "the look-alike names an instance";

  struct Case {
    std::string what;
    std::vector<std::wstring> args;
    std::string word;  // as argv holds it
  };
  const std::vector<Case> cases = {
      {"a dump to translate", {L"-m", L"-f", W(dir_.path()) + L"\\" + typed + L"." + W(pid_)},
       "-f " + (dir_ / "data.") + pid_},
      {"a dump to save", {L"-c", L"-r", W(dir_.path()) + L"\\new" + typed, L"-p", W(pid_)},
       "-r " + (dir_ / "newdata")},
      {"an instance", {L"-c", L"-s", W(sid) + typed}, "-s " + sid + "data"},
      {"a thread to freeze", {L"-c", L"-freeze", L"-t", typed, L"-p", W(pid_)}, "-t data"},
  };
  for (const Case& c : cases) {
    Peek p = sptest::RunPeekWide(c.args);
    EXPECT_TRUE(Has(p, c.word + " holds characters outside the ANSI code page: it is not taken for what it names\n"))
        << c.what << ":\n" << p.out;
    EXPECT_FALSE(Has(p, "pid[")) << c.what << ": no process was chosen";
    EXPECT_FALSE(Has(p, "CPU usage statistics")) << c.what;
    EXPECT_EQ(p.exit_code, 1u) << c.what;
  }
  EXPECT_FALSE(drxtest::FileExists(dir_ / ("newdata." + pid_))) << "no dump under the look-alike name";
  for (DWORD tid : target_.Tids()) EXPECT_EQ(target_.SuspendCount(tid), 0) << tid;
}

TEST_F(RawDumpRun, FoldersThatArriveChangedAreSaidAndNeverSearched) {
  // A home and a symbol folder typed with an o with macron arrive as
  // look-alikes that name other folders: said, and left out.
  const std::wstring typed = L"h\u014Dme";
  const std::string alike = LookAlike(typed);
  if (alike.empty() || alike.find('?') != std::string::npos) GTEST_SKIP() << "no look-alike in " << GetACP();
  ASSERT_TRUE(drxtest::MakeDirs(dir_ / alike));
  Peek p = sptest::RunPeekWide({L"-l", L"-d", L"-t", L"WRK1", L"-h", W(dir_.path()) + L"\\" + typed, L"-sym",
                                W(dir_.path()) + L"\\" + typed + L"\\syms", L"-p", W(pid_)});
  const std::string home = dir_ / alike;
  EXPECT_TRUE(Has(p, "-h " + home + " holds characters outside the ANSI code page: no symbol or map file is "
                     "searched for under it\n"))
      << p.out;
  EXPECT_TRUE(Has(p, "-sym " + home + "\\syms holds characters outside the ANSI code page: no symbol or map file "
                     "is searched for under it\n"))
      << p.out;
  for (const std::string& line : p.lines) {
    bool opens = line.find("SymInitialize") != std::string::npos || line.find("LoadDrovixSymbols") != std::string::npos;
    EXPECT_FALSE(opens && line.find(home) != std::string::npos) << line;
  }
  EXPECT_TRUE(Has(p, "Thread stack dump")) << "the run goes on";
  EXPECT_EQ(p.exit_code, 0u);
}

// ------------------------------------------------------------ instance lookup

TEST(InstanceLookup, FindsTheProcessThroughItsServiceKey) {
  drxtest::ScratchDir home("spsid");
  ASSERT_TRUE(drxtest::MakeDirs(home / "bin"));
  std::string exe = home / "bin\\sp_target.exe";
  ASSERT_TRUE(CopyFileA(drxtest::TestProgram("sp_target").c_str(), exe.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((drxtest::TestDir() + "\\sp_fixdll.dll").c_str(), (home / "bin\\sp_fixdll.dll").c_str(), FALSE));
  Target target("SIDT", {}, exe);
  ASSERT_TRUE(target.ok());

  std::string sid = drxtest::UniqueName("SP");
  drxtest::RegKeyFixture key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\DrovixService" + sid);
  // The service's command line names the home through the environment,
  // in another case than the process was started with.
  std::string image = "%DROVIX_HOME%\\BIN\\SP_TARGET.EXE" + target.command_line().substr(exe.size());
  ASSERT_TRUE(key.SetString("ImagePath", image, REG_EXPAND_SZ));
  Peek p = RunPeek({"-c", "-s", sid}, {{"DROVIX_HOME", home.path()}});
  EXPECT_TRUE(Has(p, "pid[" + std::to_string(target.pid()) + "], threads[" + std::to_string(target.Tids().size()) +
                         "], image[" + target.command_line() + "]\n"))
      << p.out;
  EXPECT_TRUE(Has(p, "CPU usage statistics"));
  EXPECT_FALSE(Has(p, "Thread stack dump"));

  Peek missing = RunPeek({"-l", "-s", sid + "X"});
  EXPECT_TRUE(Has(missing, "SidToPid:  failed to open key, err(2)\nfailed to locate pid for process\n")) << missing.out;
  ASSERT_TRUE(key.SetString("ImagePath", "C:\\nowhere\\server.exe " + sid, REG_EXPAND_SZ));
  Peek no_process = RunPeek({"-s", sid});
  EXPECT_TRUE(Has(no_process, "failed to locate pid for process\n"));
}

TEST(InstanceLookup, APathWithACharacterOfTheCodePageOutsideLatin1IsFound) {
  // "Služba": its z with caron is in the ANSI code page (0x9E in 1252),
  // and its UTF-16 unit's low byte is another character ('~').
  char z = 0;
  BOOL lost = FALSE;
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"\u017E", 1, &z, 1, nullptr, &lost) != 1 || lost)
    GTEST_SKIP() << "the ANSI code page " << GetACP() << " has no z with caron";
  drxtest::ScratchDir home("spsid");
  const std::string folder = home / (std::string("Slu") + z + "ba\\bin");
  ASSERT_TRUE(drxtest::MakeDirs(folder));
  std::string exe = folder + "\\sp_target.exe";
  ASSERT_TRUE(CopyFileA(drxtest::TestProgram("sp_target").c_str(), exe.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((drxtest::TestDir() + "\\sp_fixdll.dll").c_str(), (folder + "\\sp_fixdll.dll").c_str(), FALSE));
  Target target("SIDZ", {}, exe);
  ASSERT_TRUE(target.ok());
  std::string sid = drxtest::UniqueName("SPZ");
  drxtest::RegKeyFixture key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\DrovixService" + sid);
  ASSERT_TRUE(key.SetString("ImagePath", target.command_line(), REG_EXPAND_SZ));
  Peek p = RunPeek({"-c", "-s", sid});
  EXPECT_TRUE(Has(p, "pid[" + std::to_string(target.pid()) + "], threads[" + std::to_string(target.Tids().size()) +
                         "], image[" + target.command_line() + "]\n"))
      << p.out;
  EXPECT_EQ(p.exit_code, 0u);
  // The header of a run by process id shows the same command line.
  Peek by_pid = RunPeek({"-c", "-p", std::to_string(target.pid())});
  EXPECT_TRUE(Has(by_pid, "], image[" + target.command_line() + "]\n")) << by_pid.out;
}

bool SetWideImagePath(drxtest::RegKeyFixture* key, const std::wstring& image) {
  if (!key->SetString("ImagePath", "", REG_EXPAND_SZ)) return false;  // put back as it was afterwards
  return RegSetValueExW(key->key(), L"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                        DWORD((image.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

TEST(InstanceLookup, AServiceInAFolderOutsideTheCodePageIsNotTakenForItsLookAlike) {
  // The instance is installed in "d<a with macron>ta", whose ANSI form is
  // the look-alike "data"; a copy runs from a folder of that name with the
  // same arguments. Only the instance's own command line is its process.
  const std::wstring typed = L"d\u0101ta";
  const std::string alike = LookAlike(typed);
  if (alike.empty() || alike.find('?') != std::string::npos) GTEST_SKIP() << "no look-alike in " << GetACP();
  drxtest::ScratchDir home("spsid");
  const std::string copy_bin = home / (alike + "\\bin");
  const std::wstring own_bin = W(home.path()) + L"\\" + typed + L"\\bin";
  ASSERT_TRUE(drxtest::MakeDirs(copy_bin));
  ASSERT_TRUE(CreateDirectoryW((W(home.path()) + L"\\" + typed).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW(own_bin.c_str(), nullptr));
  for (const char* f : {"sp_target.exe", "sp_fixdll.dll"}) {
    const std::string built = drxtest::TestDir() + "\\" + f;
    ASSERT_TRUE(CopyFileA(built.c_str(), (copy_bin + "\\" + f).c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(W(built).c_str(), (own_bin + L"\\" + W(f)).c_str(), FALSE));
  }
  Target copy("SIDW", {}, copy_bin + "\\sp_target.exe");
  ASSERT_TRUE(copy.ok());
  const std::string sid = drxtest::UniqueName("SPW");
  drxtest::RegKeyFixture key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\DrovixService" + sid);
  // The instance is not running: its command line is the copy's but for
  // the folder.
  const std::string args = copy.command_line().substr(copy.exe().size());
  ASSERT_TRUE(SetWideImagePath(&key, own_bin + L"\\sp_target.exe" + W(args)));
  Peek stopped = RunPeek({"-c", "-freeze", "-s", sid});
  EXPECT_FALSE(Has(stopped, "pid[" + std::to_string(copy.pid()) + "]")) << stopped.out;
  EXPECT_TRUE(Has(stopped, "failed to locate pid for process\n")) << stopped.out;
  EXPECT_EQ(stopped.exit_code, 1u);
  for (DWORD tid : copy.Tids()) EXPECT_EQ(copy.SuspendCount(tid), 0) << "the copy was frozen";

  // Running, it is found, and shown as the ANSI calls give its name.
  Target own("SIDW", own_bin + L"\\sp_target.exe");
  ASSERT_TRUE(own.ok());
  ASSERT_TRUE(SetWideImagePath(&key, own_bin + L"\\sp_target.exe" + W(own.command_line().substr(own.exe().size()))));
  Peek running = RunPeek({"-c", "-s", sid});
  EXPECT_TRUE(Has(running, "pid[" + std::to_string(own.pid()) + "], threads[" + std::to_string(own.Tids().size()) +
                               "], image[" + own.command_line() + "]\n"))
      << running.out;
  EXPECT_EQ(running.exit_code, 0u);
}

TEST(InstanceLookup, AnInstanceThatIsThisRunItselfIsRefused) {
  // The service's command line is the very one this run is started with,
  // so the lookup finds stackpeek's own process. Suspending its threads
  // would suspend the run itself: it must refuse, not hang.
  std::string sid = drxtest::UniqueName("SPSELF");
  drxtest::RunSpec launch;
  launch.program = drxtest::Program("stackpeek");
  launch.args = {"-s", sid};
  launch.timeout_ms = 20000;
  drxtest::RegKeyFixture key(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\DrovixService" + sid);
  ASSERT_TRUE(key.SetString("ImagePath", drxtest::CommandLine(launch), REG_EXPAND_SZ));
  drxtest::RunResult r = drxtest::Run(launch);
  ASSERT_TRUE(r.started);
  EXPECT_FALSE(r.timed_out) << "the run suspended itself";
  std::string out = drxtest::Lf(r.out);
  EXPECT_TRUE(Has(Peek{out, 0, {}}, "\ncannot dump own process(" + std::to_string(r.pid) + "), it would suspend itself\n"))
      << out;
  EXPECT_FALSE(Has(Peek{out, 0, {}}, "suspending all user threads")) << out;
  EXPECT_NE(r.exit_code, 0u);
}

// ------------------------------------------------------------ critical sections

class CriticalSections : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(target_.ok()); }
  Peek Probe(const std::string& head) {
    drxtest::RunSpec launch;
    launch.program = drxtest::TestProgram("sp_critsec_probe");
    launch.args = {std::to_string(target_.pid()), head};
    drxtest::RunResult r = drxtest::Run(launch);
    Peek p;
    p.out = drxtest::Lf(r.out);
    p.exit_code = r.exit_code;
    return p;
  }
  std::string Hex(uint64_t v) {
    char b[17];
    snprintf(b, sizeof b, "%016llX", (unsigned long long)v);
    return b;
  }
  Target target_{"TCS"};
};

TEST_F(CriticalSections, WithoutTheVendorSymbolsTheListCannotBeFound) {
  drxtest::ScratchDir syms("spsym");
  std::string pid = std::to_string(target_.pid());
  std::string tests_dir = drxtest::TestDir();
  Peek p = RunPeek({"-cs", "-sym", syms.path(), "-p", pid},
                   {{"DROVIX_HOME", std::nullopt}, {"BLD_VIEW_NAME", std::nullopt}});
  EXPECT_TRUE(Has(p, "CPU usage statistics"));
  EXPECT_TRUE(Has(p, "Thread stack dump"));
  std::smatch m;
  ASSERT_TRUE(std::regex_search(p.out, m, std::regex("\n\n\nDumping Critical sections List\n\nSymbol search path: ([^\n]*)\n\n"
                                                     "Unable to resolve ntdll!RtlCriticalSectionList,errorcode \\d+ \n"
                                                     "Please provide correct Microsoft Symbol path using -sym <MS symbol path>\n$")))
      << p.out;
  std::string path = m[1];
  EXPECT_NE(path.find(tests_dir + ";"), std::string::npos) << path;
  EXPECT_EQ(path.find(tests_dir + "\\;"), std::string::npos) << "directories without their backslash";
  EXPECT_EQ(path.find(tests_dir + ";", path.find(tests_dir + ";") + 1), std::string::npos)
      << "the program's and its DLL's directory once";
  EXPECT_EQ(path.substr(path.size() - syms.path().size() - 1), ";" + syms.path());

  // An empty home adds nothing, with or without a view: its components
  // would be folders of the current drive's root.
  for (const char* view : {"", "v1"}) {
    Peek empty = RunPeek({"-cs", "-c", "-sym", syms.path(), "-p", pid}, {{"DROVIX_HOME", ""}, {"BLD_VIEW_NAME", view}});
    EXPECT_TRUE(Has(empty, "\nSymbol search path: " + path + "\n")) << "view '" << view << "':\n" << empty.out;
  }

  // The home adds a lone ";", or the five component directories.
  Peek home = RunPeek({"-cs", "-c", "-sym", syms.path(), "-p", pid},
                      {{"DROVIX_HOME", "C:\\drx"}, {"BLD_VIEW_NAME", std::nullopt}});
  EXPECT_TRUE(Has(home, ";;" + syms.path() + "\n")) << home.out;
  Peek view = RunPeek({"-cs", "-c", "-sym", syms.path(), "-p", pid}, {{"DROVIX_HOME", "C:\\drx"}, {"BLD_VIEW_NAME", "v1"}});
  EXPECT_TRUE(Has(view, ";C:\\drx\\engine\\bin;C:\\drx\\drxcore\\bin;C:\\drx\\wts\\bin;C:\\drx\\conduit\\bin;"
                        "C:\\drx\\nodemgr\\bin;;" + syms.path() + "\n"))
      << view.out;
  EXPECT_EQ(view.exit_code, 0u);
}

TEST_F(CriticalSections, ListPrintedEntryByEntry) {
  Peek p = Probe(target_.Info("cs_list"));
  std::string main_tid = target_.Info("main");
  char owner[17];
  snprintf(owner, sizeof owner, "%016llX", std::stoull(main_tid));
  std::string expected =
      "\n----Critical sections List-----\n"
      "\n****** Critsec 1  ********"
      "\nCritsec g_cs_owned at " + Hex(target_.Hex("cs_owned")) +
      "\nOwning thread " + main_tid + " : 0x" + owner +
      " LockCount=";
  EXPECT_NE(p.out.find(expected), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("RecursionCount=2 SpinCount=0x"), std::string::npos) << p.out;
  EXPECT_NE(p.out.find("\n****** Critsec 2  ********\nCritsec g_cs_spin at " + Hex(target_.Hex("cs_spin")) +
                       "\nOwning thread 0 : 0x0000000000000000 LockCount=-1 RecursionCount=0 SpinCount=0x"),
            std::string::npos)
      << p.out;
  EXPECT_NE(p.out.find("\n---End of Critical Sections---\nresult=1\n"), std::string::npos) << p.out;
}

TEST_F(CriticalSections, EmptyBrokenAndEndlessLists) {
  Peek empty = Probe(target_.Info("cs_empty"));
  EXPECT_NE(empty.out.find("\n----Critical sections List-----\n\n---End of Critical Sections---\nresult=1\n"),
            std::string::npos)
      << empty.out;
  Peek broken = Probe(target_.Info("cs_bad"));
  EXPECT_NE(broken.out.find("\n----Critical sections List-----\n\nCould not read _RTL_CRITICAL_SECTION_DEBUG. Error = "),
            std::string::npos)
      << broken.out;
  EXPECT_NE(broken.out.find("result=0\n"), std::string::npos);
  Peek endless = Probe(target_.Info("cs_cycle"));
  EXPECT_NE(endless.out.find("\n****** Critsec 2  ********"), std::string::npos) << endless.out;
  EXPECT_EQ(endless.out.find("\n****** Critsec 3  ********"), std::string::npos) << "each entry once";
  EXPECT_NE(endless.out.find("stopped after 2 entries\nresult=0\n"), std::string::npos) << endless.out;
  Peek unresolved = Probe("none");
  EXPECT_NE(unresolved.out.find("Unable to resolve ntdll!RtlCriticalSectionList"), std::string::npos);
}

}  // namespace
