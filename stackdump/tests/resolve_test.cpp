// Return addresses resolved through the product's symbol files, linker
// map files and the system debugger library, with the files laid out as
// in a product home.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <regex>

#include "drive_letter.h"
#include "host.h"
#include "common/ansi_names.h"
#include "target_fixture.h"

using sptest::DumpSection;
using sptest::MapFile;
using sptest::Peek;
using sptest::RunPeek;
using sptest::SymFile;
using sptest::SymSpec;
using sptest::Target;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

bool Has(const Peek& p, const std::string& text) { return p.out.find(text) != std::string::npos; }

std::vector<std::string> Frames(const Peek& p, DWORD tid) {
  std::vector<std::string> section = DumpSection(p, tid), texts;
  for (size_t i = 2; i < section.size(); ++i) {
    std::string t = section[i].substr(0, 40);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    texts.push_back(t);
  }
  return texts;
}

// The frame of the section that begins with prefix ("" when none).
std::string FrameStarting(const Peek& p, DWORD tid, const std::string& prefix) {
  for (const std::string& f : Frames(p, tid)) {
    if (f.rfind(prefix, 0) == 0) return f;
  }
  return "";
}

// The "+offset" part of a frame text.
std::string Offset(const std::string& frame) {
  size_t plus = frame.rfind('+');
  return plus == std::string::npos ? "" : frame.substr(plus);
}

// A product home with a copy of the target and its DLL in bin.
class Home : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(drxtest::MakeDirs(home_ / "bin"));
    ASSERT_TRUE(CopyFileA(drxtest::TestProgram("sp_target").c_str(), exe().c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((drxtest::TestDir() + "\\sp_fixdll.dll").c_str(), (home_ / "bin\\sp_fixdll.dll").c_str(),
                          FALSE));
  }
  std::string exe() const { return home_ / "bin\\sp_target.exe"; }
  std::unique_ptr<Target> Start(const std::vector<std::string>& extra = {}) {
    auto t = std::make_unique<Target>("TST1", extra, exe());
    return t;
  }
  // The target's functions as the product's symbol file names them.
  std::vector<SymSpec> TargetSymbols(const Target& t, uint64_t link_base) const {
    return {{"?three@Stage@Fixture@@QEAAXXZ", link_base + t.Hex("rva.stage_three")},
            {"deep_stage", link_base + t.Hex("rva.stage_deep")},
            {"@_stage_two@8", link_base + t.Hex("rva.stage_two")},
            {"_worker_main@8", link_base + t.Hex("rva.worker_main")},
            {"thread_entry", link_base + t.Hex("rva.thread_entry")}};
  }
  std::vector<SymSpec> MapSymbols(const Target& t) const {
    return {{"map_stage_three", t.Hex("rva.stage_three")},
            {"map_stage_deep", t.Hex("rva.stage_deep")},
            {"map_stage_two", t.Hex("rva.stage_two")},
            {"map_worker_main", t.Hex("rva.worker_main")},
            {"map_thread_entry", t.Hex("rva.thread_entry")}};
  }
  std::map<std::string, std::optional<std::string>> NoHomes() const {
    return {{"DROVIX_HOME", std::nullopt}, {"DRX_GVS_HOME", std::nullopt}, {"BLD_VIEW_NAME", std::nullopt}};
  }
  void ExpectSymbolFileNames(const Peek& p, const Target& t, const std::string& offset_three) {
    DWORD tid = t.Tid("WRK1");
    std::string three = FrameStarting(p, tid, "  Fixture::Stage::three+");
    EXPECT_NE(three, "") << p.out;
    EXPECT_EQ(Offset(three), offset_three);
    EXPECT_NE(FrameStarting(p, tid, "  stage_two+"), "");
    EXPECT_NE(FrameStarting(p, tid, "  worker_main+"), "");
    EXPECT_NE(FrameStarting(p, tid, "  thread_entry+"), "");
    EXPECT_NE(FrameStarting(p, tid, "- BaseThreadInitThunk+"), "") << "other modules still use the debugger library";
  }

  drxtest::ScratchDir home_{"sphome"};
};

TEST_F(Home, SymbolFileBesideTheModuleTakesPrecedenceOverTheDebuggerLibrary) {
  auto t = Start();
  ASSERT_TRUE(t->ok());
  std::string pid = std::to_string(t->pid());
  Peek plain = RunPeek({"-d", "-t", "WRK1", "-p", pid}, NoHomes());
  std::string from_debugger = FrameStarting(plain, t->Tid("WRK1"), "- stage_three+");
  ASSERT_NE(from_debugger, "") << plain.out;

  // Linked for another base than the one it runs at: the entries are moved.
  home_.Put("bin\\sp_target.sym", SymFile(TargetSymbols(*t, 0x10000000), 0x10000000));
  // The DLL was moved by the loader; its symbol file names its link base.
  uint64_t dll_link = 0x140000000ull;
  home_.Put("bin\\sp_fixdll.sym", SymFile({{"?loop@Tick@@YAXXZ", dll_link + t->Hex("dllrva.tick_loop")},
                                           {"?main@Tick@@YAXXZ", dll_link + t->Hex("dllrva.tick_main")},
                                           {"tick_entry_sym", dll_link + t->Hex("dllrva.tick_entry")}},
                                          dll_link));
  ASSERT_NE(t->Hex("dll"), dll_link) << "the DLL should have been moved";
  Peek p = RunPeek({"-d", "-p", pid}, NoHomes());
  ExpectSymbolFileNames(p, *t, Offset(from_debugger));
  DWORD tick = t->Tid("TICK");
  EXPECT_NE(FrameStarting(p, tick, "  Tick::loop+"), "") << p.out;
  EXPECT_NE(FrameStarting(p, tick, "  Tick::main+"), "");
  EXPECT_NE(FrameStarting(p, tick, "  tick_entry_sym+"), "");
}

TEST_F(Home, SymbolFileFoundUnderTheHomes) {
  auto t = Start();
  ASSERT_TRUE(t->ok());
  std::string pid = std::to_string(t->pid());
  std::string offset = Offset(FrameStarting(RunPeek({"-d", "-p", pid}, NoHomes()), t->Tid("WRK1"), "- stage_three+"));
  // With the header word 0 the address table begins at 16: link base 0,
  // the first symbol at 0.
  std::vector<SymSpec> symbols = TargetSymbols(*t, 0);
  symbols.insert(symbols.begin(), SymSpec{"__image_base", 0});
  home_.Put("engine\\admin\\sp_target.sym", SymFile(symbols, 0, true));

  auto env = NoHomes();
  env["DROVIX_HOME"] = Upper(home_.path());
  ExpectSymbolFileNames(RunPeek({"-d", "-p", pid}, env), *t, offset);

  env = NoHomes();
  env["DRX_GVS_HOME"] = home_.path();
  ExpectSymbolFileNames(RunPeek({"-d", "-p", pid}, env), *t, offset);

  ExpectSymbolFileNames(RunPeek({"-d", "-h", Upper(home_.path()), "-p", pid}, NoHomes()), *t, offset);

  // With no home at all the search ends beside the module.
  Peek none = RunPeek({"-l", "-d", "-p", pid}, NoHomes());
  EXPECT_TRUE(Has(none, "LoadDrovixSymbols:  no point in looking further, fullName " + Lower(t->exe()) +
                            ", drxHome , gvsHome \n"))
      << none.out;
  EXPECT_NE(FrameStarting(none, t->Tid("WRK1"), "- stage_three+"), "");
}

TEST_F(Home, AHomeIsFoundWhateverItsSpelling) {
  auto t = Start();
  ASSERT_TRUE(t->ok());
  std::string pid = std::to_string(t->pid());
  std::string offset = Offset(FrameStarting(RunPeek({"-d", "-p", pid}, NoHomes()), t->Tid("WRK1"), "- stage_three+"));
  home_.Put("engine\\admin\\sp_target.sym", SymFile(TargetSymbols(*t, 0x10000000), 0x10000000));
  std::string home = home_.path();
  std::string slashes = home;
  std::replace(slashes.begin(), slashes.end(), '\\', '/');
  size_t last = home.rfind('\\');
  char short_name[MAX_PATH] = {};
  GetShortPathNameA(home.c_str(), short_name, sizeof short_name);
  struct Spelling {
    const char* what;
    std::string home;
  };
  const std::vector<Spelling> spellings = {
      {"a closing backslash", home + "\\"},
      {"forward slashes", slashes},
      {"a . and a .. step", home.substr(0, last) + "\\.\\" + home.substr(last + 1) + "\\bin\\.."},
      {"the short name", short_name},
  };
  for (const Spelling& s : spellings) {
    auto env = NoHomes();
    env["DROVIX_HOME"] = s.home;
    Peek p = RunPeek({"-d", "-t", "WRK1", "-p", pid}, env);
    SCOPED_TRACE(std::string(s.what) + ": " + s.home);
    ExpectSymbolFileNames(p, *t, offset);
    Peek by_option = RunPeek({"-d", "-t", "WRK1", "-h", s.home, "-p", pid}, NoHomes());
    ExpectSymbolFileNames(by_option, *t, offset);
  }
}

TEST_F(Home, AModuleLoadedThroughItsShortNameFindsItsSymbolFiles) {
  // A module loaded by its short name (a service's image path is often
  // written so) has a path that holds neither the home as it is set nor
  // the file's own name.
  std::string dll = home_ / "bin\\sp_fixdll_loaded_by_short_name.dll";
  ASSERT_TRUE(CopyFileA((drxtest::TestDir() + "\\sp_fixdll.dll").c_str(), dll.c_str(), FALSE));
  char short_dll[MAX_PATH] = {};
  ASSERT_NE(GetShortPathNameA(dll.c_str(), short_dll, sizeof short_dll), 0u);
  ASSERT_NE(Lower(short_dll), Lower(dll));
  auto t = Start({std::string("load=") + short_dll});
  ASSERT_TRUE(t->ok());
  std::string pid = std::to_string(t->pid());
  // The symbols table of the trace tells how many entries each module's
  // symbol file gave.
  const std::regex loaded_with_three("\nmod\\[\\d+\\]:  [0-9A-F]{16} +3    " +
                                     std::regex_replace(Lower(short_dll), std::regex("[\\\\.~$]"), "\\$&") + "\n");
  Peek plain = RunPeek({"-l", "-c", "-p", pid}, NoHomes());
  ASSERT_TRUE(Has(plain, "]  " + std::string(short_dll) + "\n")) << "the module is known by its short name\n" << plain.out;
  ASSERT_FALSE(std::regex_search(plain.out, loaded_with_three)) << plain.out;
  struct Case {
    const char* what;
    const char* file;
    const char* variable;  // the home set in the environment, or none
    bool option;           // the home given with -h
  };
  const Case cases[] = {
      {"beside the module", "bin\\sp_fixdll_loaded_by_short_name.sym", nullptr, false},
      {"under the product home", "engine\\admin\\sp_fixdll_loaded_by_short_name.sym", "DROVIX_HOME", false},
      {"under the cluster home", "nodemgr\\bin\\sp_fixdll_loaded_by_short_name.sym", "DRX_GVS_HOME", false},
      {"under the -h home", "wts\\admin\\sp_fixdll_loaded_by_short_name.sym", nullptr, true},
  };
  uint64_t link = 0x140000000ull;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = home_.Put(c.file, SymFile({{"?loop@Tick@@YAXXZ", link + t->Hex("dllrva.tick_loop")},
                                                  {"?main@Tick@@YAXXZ", link + t->Hex("dllrva.tick_main")},
                                                  {"tick_entry_sym", link + t->Hex("dllrva.tick_entry")}},
                                                 link));
    auto env = NoHomes();
    if (c.variable) env[c.variable] = home_.path();
    std::vector<std::string> args = {"-l", "-c", "-p", pid};
    if (c.option) args.insert(args.begin(), {"-h", home_.path()});
    Peek p = RunPeek(args, env);
    EXPECT_TRUE(std::regex_search(p.out, loaded_with_three)) << p.out;
    DeleteFileA(file.c_str());
  }

  // Its map file beside it is found the same way.
  std::string map = home_.Put("bin\\sp_fixdll_loaded_by_short_name.map",
                              MapFile(0x180000000ull, {{"map_tick_loop", t->Hex("dllrva.tick_loop")}}));
  std::string short_map = std::string(short_dll).substr(0, strlen(short_dll) - 4) + ".map";
  std::string mapped = Lower(RunPeek({"-m", "-l", "-c", "-p", pid}, NoHomes()).out);
  EXPECT_TRUE(mapped.find(Lower("LoadMap:  attempting to load map " + map + "\n")) != std::string::npos) << mapped;
  EXPECT_EQ(mapped.find(Lower("LoadMap:  failed to open " + short_map)), std::string::npos) << mapped;
  EXPECT_EQ(mapped.find(Lower("LoadMap:  failed to open " + map)), std::string::npos) << mapped;
  DeleteFileA(map.c_str());
}

TEST_F(Home, AHomeSetThroughAnotherDriveLetterIsFound) {
  // The home lies in a folder of this test's own, which gets the drive
  // letter: a letter on the folder every test's scratch folders share
  // would change the system's paths of files other tests use meanwhile.
  drxtest::ScratchDir outer("sphomeletter");
  const std::string own_home = outer / "home";
  ASSERT_TRUE(drxtest::MakeDirs(own_home + "\\bin"));
  ASSERT_TRUE(CopyFileA(exe().c_str(), (own_home + "\\bin\\sp_target.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((home_ / "bin\\sp_fixdll.dll").c_str(), (own_home + "\\bin\\sp_fixdll.dll").c_str(), FALSE));
  auto t = std::make_unique<Target>("TST1", std::vector<std::string>{}, own_home + "\\bin\\sp_target.exe");
  ASSERT_TRUE(t->ok());
  std::string pid = std::to_string(t->pid());
  std::string offset = Offset(FrameStarting(RunPeek({"-d", "-p", pid}, NoHomes()), t->Tid("WRK1"), "- stage_three+"));
  outer.Put("home\\engine\\admin\\sp_target.sym", SymFile(TargetSymbols(*t, 0x10000000), 0x10000000));
  // The folder that holds the home, under a drive letter of its own; the
  // program was started through the other one.
  drxtest::DriveLetter drive(outer.path());
  if (!drive.ok()) GTEST_SKIP() << "no drive letter can be made here";
  std::string home = drive.root() + "home";
  ASSERT_TRUE(drxtest::FileExists(home + "\\bin\\sp_target.exe")) << home;
  ASSERT_EQ(Lower(t->exe()).find(Lower(home)), std::string::npos);
  struct Case {
    const char* what;
    const char* variable;  // the home set in the environment, or none: -h
  };
  const Case cases[] = {{"product home", "DROVIX_HOME"}, {"cluster home", "DRX_GVS_HOME"}, {"-h home", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + home);
    auto env = NoHomes();
    std::vector<std::string> args = {"-d", "-t", "WRK1", "-p", pid};
    if (c.variable) {
      env[c.variable] = home;
    } else {
      args.insert(args.begin(), {"-h", home});
    }
    ExpectSymbolFileNames(RunPeek(args, env), *t, offset);
  }
}

TEST_F(Home, UnusableSymbolFileIsReportedAndPassedOver) {
  auto t = Start();
  ASSERT_TRUE(t->ok());
  std::string file = SymFile(TargetSymbols(*t, 0x10000000), 0x10000000);
  file.replace(file.size() - 16, 8, "NOTMAGIC");
  home_.Put("bin\\sp_target.sym", file);
  Peek p = RunPeek({"-d", "-p", std::to_string(t->pid())}, NoHomes());
  EXPECT_TRUE(Has(p, "LoadDrovixSymbols:  invalid drovix symbol file " + Lower(home_ / "bin\\sp_target.sym") +
                         ", err("))
      << p.out;
  EXPECT_NE(FrameStarting(p, t->Tid("WRK1"), "- stage_three+"), "");
}

TEST_F(Home, ASparseSymbolFileThatCannotHoldItsCountIsRefused) {
  // 256 MiB of which 32 bytes were written: the magics and a count that
  // the file's zeros would give as 16.7 million empty symbols.
  auto t = Start();
  ASSERT_TRUE(t->ok());
  const std::string path = home_ / "bin\\sp_target.sym";
  const uint64_t size = 256ull << 20, count = (size - 32) / 16 - 1;
  {
    drxtest::Handle f(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(f.valid());
    std::string head = "DSYMAM64", tail = "DSYMAM64";
    head.append(reinterpret_cast<const char*>(&count), 8);
    tail.append(8, '\0');
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(f.get(), head.data(), DWORD(head.size()), &n, nullptr));
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(size - 16);
    ASSERT_TRUE(SetFilePointerEx(f.get(), at, nullptr, FILE_BEGIN));
    ASSERT_TRUE(WriteFile(f.get(), tail.data(), DWORD(tail.size()), &n, nullptr));
  }
  Peek p = RunPeek({"-d", "-t", "WRK1", "-p", std::to_string(t->pid())}, NoHomes());
  EXPECT_TRUE(Has(p, "LoadDrovixSymbols:  invalid drovix symbol file " + Lower(path) + ", err(")) << p.out;
  EXPECT_FALSE(Has(p, "not enough memory to cache symbols")) << p.out;
  EXPECT_NE(FrameStarting(p, t->Tid("WRK1"), "- stage_three+"), "") << "the debugger library names the frames";
  EXPECT_EQ(p.exit_code, 0u);
}

// The extended form of a path, for the wide calls past MAX_PATH.
std::wstring Extended(const std::wstring& path) { return L"\\\\?\\" + path; }

std::wstring Wide(const std::string& ansi) {
  std::wstring w(ansi.size(), L'\0');
  int n = MultiByteToWideChar(CP_ACP, 0, ansi.data(), int(ansi.size()), &w[0], int(w.size()));
  w.resize(size_t(n > 0 ? n : 0));
  return w;
}

std::string Hex16(const std::wstring& w) {
  std::string out;
  char unit[8];
  for (wchar_t c : w) {
    snprintf(unit, sizeof unit, "%04X", unsigned(c));
    out += unit;
  }
  return out;
}

bool PutWide(const std::wstring& path, const std::string& bytes) {
  drxtest::Handle f(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD n = 0;
  return f.valid() && WriteFile(f.get(), bytes.data(), DWORD(bytes.size()), &n, nullptr) && n == bytes.size();
}

// A folder below base whose path is past 258 characters.
std::wstring LongFolder(const std::string& base) {
  std::wstring folder = Wide(base);
  for (int i = 0; i < 6; ++i) {
    folder += L"\\" + std::wstring(48, wchar_t(L'a' + i));
    CreateDirectoryW(Extended(folder).c_str(), nullptr);
  }
  return folder;
}

TEST_F(Home, AModulePathPastMaxPathKeepsItsFileNameAndFindsItsSymbolFile) {
  // A copy of the DLL loaded from a folder whose path is past 258
  // characters, with its symbol file beside it.
  const std::wstring folder = LongFolder(home_.path());
  const std::wstring dll = folder + L"\\sp_longmod.dll";
  ASSERT_GT(dll.size(), 260u);
  ASSERT_TRUE(CopyFileW(Wide(drxtest::TestDir() + "\\sp_fixdll.dll").c_str(), Extended(dll).c_str(), FALSE));
  ASSERT_TRUE(PutWide(Extended(folder + L"\\sp_longmod.sym"),
                      SymFile({{"long_one", 0x140001000ull}, {"long_two", 0x140002000ull}}, 0x140000000ull)));
  auto t = Start({"loadw=" + Hex16(Extended(dll))});
  ASSERT_TRUE(t->ok());
  Peek p = RunPeek({"-l", "-d", "-t", "WRK1", "-p", std::to_string(t->pid())}, NoHomes());
  // The symbols table names the module in full, with the file's two
  // entries.
  std::string path = Lower(std::string(dll.begin(), dll.end()));
  std::smatch m;
  std::regex row("mod\\[\\d+\\]:  [0-9A-F]{16}    +(\\d+)    (.*sp_longmod\\.dll)\n");
  ASSERT_TRUE(std::regex_search(p.out, m, row)) << p.out;
  EXPECT_EQ(m[2].str(), path);
  EXPECT_EQ(m[1].str(), "2");
}

TEST_F(Home, AModulePathPastMaxPathFindsTheMapFileBesideIt) {
  const std::wstring folder = LongFolder(home_.path());
  const std::wstring dll = folder + L"\\sp_longmod.dll";
  ASSERT_GT(dll.size(), 260u);
  ASSERT_TRUE(CopyFileW(Wide(drxtest::TestDir() + "\\sp_fixdll.dll").c_str(), Extended(dll).c_str(), FALSE));
  auto t = Start({"loadw=" + Hex16(Extended(dll))});
  ASSERT_TRUE(t->ok());
  ASSERT_TRUE(PutWide(Extended(folder + L"\\sp_longmod.map"),
                      MapFile(0x180000000ull, {{"map_tick_loop", t->Hex("dllrva.tick_loop")}})));
  Peek p = RunPeek({"-m", "-l", "-c", "-p", std::to_string(t->pid())}, NoHomes());
  std::string map = Lower(std::string(folder.begin(), folder.end()) + "\\sp_longmod.map");
  std::string out = Lower(p.out);
  EXPECT_NE(out.find("loadmap:  attempting to load map " + map + "\n"), std::string::npos) << p.out;
  EXPECT_EQ(out.find("loadmap:  failed to open " + map), std::string::npos) << p.out;
  EXPECT_EQ(p.exit_code, 0u);
}

TEST_F(Home, AHomeWhoseNameBeginsAnotherHomesNameIsNotThatHome) {
  // Two homes side by side, the one the environment names and another
  // whose folder name begins with its name. A module of the other home is
  // not the named home's: that home's symbol files (of another build) must
  // not name its frames.
  drxtest::ScratchDir outer("sphomes");
  const std::string named = outer / "home1", other = outer / "home11";
  ASSERT_TRUE(drxtest::MakeDirs(named + "\\engine\\admin"));
  ASSERT_TRUE(drxtest::MakeDirs(other + "\\bin"));
  ASSERT_TRUE(CopyFileA(exe().c_str(), (other + "\\bin\\sp_target.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((home_ / "bin\\sp_fixdll.dll").c_str(), (other + "\\bin\\sp_fixdll.dll").c_str(), FALSE));
  auto t = std::make_unique<Target>("TST1", std::vector<std::string>{}, other + "\\bin\\sp_target.exe");
  ASSERT_TRUE(t->ok());
  outer.Put("home1\\engine\\admin\\sp_target.sym", SymFile(TargetSymbols(*t, 0x10000000), 0x10000000));
  auto env = NoHomes();
  env["DROVIX_HOME"] = named;
  Peek p = RunPeek({"-l", "-d", "-t", "WRK1", "-p", std::to_string(t->pid())}, env);
  EXPECT_EQ(FrameStarting(p, t->Tid("WRK1"), "  Fixture::Stage::three+"), "") << p.out;
  EXPECT_TRUE(Has(p, "LoadDrovixSymbols:  no point in looking further, fullName " +
                         Lower(other + "\\bin\\sp_target.exe")))
      << p.out;
  // The named home's own module still finds them there.
  ASSERT_TRUE(drxtest::MakeDirs(named + "\\bin"));
  ASSERT_TRUE(CopyFileA(exe().c_str(), (named + "\\bin\\sp_target.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((home_ / "bin\\sp_fixdll.dll").c_str(), (named + "\\bin\\sp_fixdll.dll").c_str(), FALSE));
  auto own = std::make_unique<Target>("TST2", std::vector<std::string>{}, named + "\\bin\\sp_target.exe");
  ASSERT_TRUE(own->ok());
  Peek found = RunPeek({"-d", "-t", "WRK1", "-p", std::to_string(own->pid())}, env);
  EXPECT_NE(FrameStarting(found, own->Tid("WRK1"), "  Fixture::Stage::three+"), "") << found.out;
}

TEST_F(Home, AModuleWithAFileNamePastTheRecordsFieldReadsItsOwnMapFile) {
  // The module table's record holds 79 characters of a module's name; the
  // map file is named after the whole name. Under the cut name lies the
  // map of another module, which must not be read for this one.
  const std::string cut = std::string(79, 'm');
  const std::string own_map = home_ / ("bin\\" + cut + "_own_part.map");
  const std::string other_map = home_ / ("bin\\" + cut + ".map");
  const std::string dll = home_ / ("bin\\" + cut + "_own_part.dll");
  ASSERT_TRUE(CopyFileA((drxtest::TestDir() + "\\sp_fixdll.dll").c_str(), dll.c_str(), FALSE));
  auto t = Start({"load=" + dll});
  ASSERT_TRUE(t->ok());
  home_.Put("bin\\" + cut + "_own_part.map", MapFile(0x180000000ull, {{"map_tick_loop", t->Hex("dllrva.tick_loop")}}));
  home_.Put("bin\\" + cut + ".map", MapFile(0x180000000ull, {{"other_tick_loop", t->Hex("dllrva.tick_loop")}}));
  Peek p = RunPeek({"-m", "-l", "-c", "-p", std::to_string(t->pid())}, NoHomes());
  std::string out = Lower(p.out);
  EXPECT_NE(out.find(Lower("LoadMap:  attempting to load map " + own_map + "\n")), std::string::npos) << p.out;
  EXPECT_EQ(out.find(Lower("LoadMap:  failed to open " + own_map)), std::string::npos) << p.out;
  EXPECT_EQ(out.find(Lower("LoadMap:  attempting to load map " + other_map + "\n")), std::string::npos) << p.out;
  EXPECT_EQ(p.exit_code, 0u);
}

TEST_F(Home, NamesOutsideTheAnsiCodePageAreSaidAndNeverSearched) {
  // A module loaded from a folder named in Chinese, and a product home
  // named so: the ANSI calls give '?' for those characters, which must
  // never be taken for a folder to look in.
  const std::wstring folder = Wide(home_.path()) + L"\\\u6570\u636E\u5E93";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  const std::wstring dll = folder + L"\\sp_widemod.dll";
  ASSERT_TRUE(CopyFileW(Wide(drxtest::TestDir() + "\\sp_fixdll.dll").c_str(), dll.c_str(), FALSE));
  auto t = Start({"loadw=" + Hex16(dll)});
  ASSERT_TRUE(t->ok());
  std::string lost;
  BOOL used = FALSE;
  {
    char buffer[1024];
    int n = WideCharToMultiByte(CP_ACP, 0, dll.c_str(), int(dll.size()), buffer, sizeof buffer, nullptr, &used);
    lost.assign(buffer, size_t(n > 0 ? n : 0));
  }
  ASSERT_TRUE(used) << "the code page " << GetACP() << " holds the name";
  const std::wstring home = L"C:\\\u6570\u636E\u5E93";
  ASSERT_TRUE(SetEnvironmentVariableW(L"DROVIX_HOME", home.c_str()));
  for (const char* mode : {"-m", "-d"}) {
    Peek p = RunPeek({"-l", mode, "-t", "WRK1", "-p", std::to_string(t->pid())});
    EXPECT_TRUE(Has(p, "module " + lost + " holds characters outside the ANSI code page (or is too long): no symbol "
                       "or map file is searched for it\n"))
        << mode << "\n" << p.out;
    EXPECT_TRUE(Has(p, "DROVIX_HOME C:\\??? holds characters outside the ANSI code page: no symbol or map file is "
                       "searched for under it\n"))
        << mode << "\n" << p.out;
    for (const std::string& line : p.lines) {
      bool opens = line.find("attempting to load map") != std::string::npos || line.find("SymInitialize") != std::string::npos ||
                   line.find("LoadDrovixSymbols") != std::string::npos;
      EXPECT_FALSE(opens && line.find('?') != std::string::npos) << mode << ": " << line;
    }
    EXPECT_EQ(p.exit_code, 0u);
  }
  SetEnvironmentVariableW(L"DROVIX_HOME", nullptr);
}

TEST_F(Home, FoldersOnTheCommandLineThatLostCharactersAreSaidAndNeverSearched) {
  // What the runtime gives for folders named outside the ANSI code page.
  auto t = Start();
  ASSERT_TRUE(t->ok());
  Peek p = RunPeek({"-l", "-d", "-h", "C:\\???", "-sym", "C:\\???\\syms", "-p", std::to_string(t->pid())}, NoHomes());
  EXPECT_TRUE(Has(p, "-h C:\\??? holds characters outside the ANSI code page: no symbol or map file is searched for "
                     "under it\n"))
      << p.out;
  EXPECT_TRUE(Has(p, "-sym C:\\???\\syms holds characters outside the ANSI code page: no symbol or map file is "
                     "searched for under it\n"))
      << p.out;
  for (const std::string& line : p.lines) {
    bool opens = line.find("SymInitialize") != std::string::npos || line.find("LoadDrovixSymbols") != std::string::npos;
    EXPECT_FALSE(opens && line.find('?') != std::string::npos) << line;
  }
  EXPECT_NE(FrameStarting(p, t->Tid("WRK1"), "- stage_three+"), "") << "the debugger library still names the frames";
  EXPECT_EQ(p.exit_code, 0u);
}

TEST_F(Home, AHomeVariableThatTheCodePageCannotHoldIsSaidAndNeverSearched) {
  // DROVIX_HOME names the scratch home with an o with macron for its o;
  // the runtime's environment holds the look-alike, which is this home.
  std::wstring typed = common::WideFromAnsi(home_.path());
  size_t o = typed.rfind(L"sphome");
  ASSERT_NE(o, std::wstring::npos);
  typed[o + 3] = L'\u014D';
  std::string exact;
  char out[1024];
  int n = WideCharToMultiByte(CP_ACP, 0, typed.c_str(), int(typed.size()), out, sizeof out, nullptr, nullptr);
  const std::string alike(out, size_t(n > 0 ? n : 0));
  if (common::ExactAnsi(typed, &exact) || alike != home_.path()) GTEST_SKIP() << "no look-alike in " << GetACP();
  auto t = Start();
  ASSERT_TRUE(t->ok());
  home_.Put("engine\\admin\\sp_target.sym", SymFile(TargetSymbols(*t, 0x10000000), 0x10000000));
  home_.Put("engine\\bin\\sp_target.map", MapFile(0x180000000ull, MapSymbols(*t)));
  // The environment is handed down as it is, wide.
  ASSERT_TRUE(SetEnvironmentVariableW(L"DROVIX_HOME", typed.c_str()));
  SetEnvironmentVariableW(L"DRX_GVS_HOME", nullptr);
  SetEnvironmentVariableW(L"BLD_VIEW_NAME", nullptr);
  for (const char* mode : {"-d", "-m"}) {
    Peek p = RunPeek({"-l", mode, "-t", "WRK1", "-p", std::to_string(t->pid())});
    EXPECT_TRUE(Has(p, "DROVIX_HOME " + alike + " holds characters outside the ANSI code page: no symbol or map file "
                       "is searched for under it\n"))
        << mode << "\n" << p.out;
    EXPECT_EQ(FrameStarting(p, t->Tid("WRK1"), "  Fixture::Stage::three+"), "") << mode << ": another home's file";
    EXPECT_EQ(FrameStarting(p, t->Tid("WRK1"), "  map_stage_three+"), "") << mode << ": another home's file";
    EXPECT_TRUE(Has(p, "Thread stack dump")) << mode;
    for (const std::string& line : p.lines) {
      bool opens = line.find("attempting to load map " + alike + "\\") != std::string::npos ||
                   line.find("SymInitialize") != std::string::npos;
      EXPECT_FALSE(opens && Lower(line).find(Lower(alike) + "\\engine") != std::string::npos) << mode << ": " << line;
    }
    EXPECT_EQ(p.exit_code, 0u);
  }
  SetEnvironmentVariableW(L"DROVIX_HOME", nullptr);
}

TEST_F(Home, MapFilesBesideTheModuleOrUnderTheHomeComponents) {
  auto t = Start();
  ASSERT_TRUE(t->ok());
  std::string pid = std::to_string(t->pid());
  DWORD wrk2 = t->Tid("WRK2");
  std::string offset = Offset(FrameStarting(RunPeek({"-d", "-p", pid}, NoHomes()), wrk2, "- stage_three+"));
  // The preferred load address differs from where the program runs.
  home_.Put("bin\\sp_target.map", MapFile(0x180000000ull, MapSymbols(*t)));
  Peek p = RunPeek({"-m", "-d", "-t", "WRK2", "-p", pid}, NoHomes());
  EXPECT_FALSE(Has(p, "CPU usage statistics"));
  EXPECT_EQ(Offset(FrameStarting(p, wrk2, "  map_stage_three+")), offset) << p.out;
  EXPECT_NE(FrameStarting(p, wrk2, "  map_stage_two+"), "");
  EXPECT_NE(FrameStarting(p, wrk2, "  map_thread_entry+"), "");
  EXPECT_NE(FrameStarting(p, wrk2, "  kernel32!0x"), "") << "a module without a map file gives its name";
  EXPECT_TRUE(DumpSection(p, t->Tid("WRK1")).empty());

  // Not beside the module: under the first home component that has it.
  DeleteFileA((home_ / "bin\\sp_target.map").c_str());
  home_.Put("wts\\bin\\sp_target.map", MapFile(0x180000000ull, MapSymbols(*t)));
  auto env = NoHomes();
  env["DROVIX_HOME"] = home_.path();
  Peek fallback = RunPeek({"-m", "-l", "-d", "-t", "WRK2", "-p", pid}, env);
  EXPECT_TRUE(Has(fallback, "LoadMap:  attempting to load map " + home_.path() + "\\wts\\bin\\sp_target.map\n"));
  EXPECT_EQ(Offset(FrameStarting(fallback, wrk2, "  map_stage_three+")), offset) << fallback.out;
  EXPECT_TRUE(Has(fallback, "LoadMap:  failed to open C:\\windows\\system32\\kernel32.map from any extra search "
                            "directories too\n"))
      << fallback.out;

  // An empty home is no home: nothing is looked for under the current
  // drive's root.
  env["DROVIX_HOME"] = "";
  Peek empty = RunPeek({"-m", "-l", "-d", "-t", "WRK2", "-p", pid}, env);
  EXPECT_FALSE(Has(empty, "LoadMap:  attempting to load map \\")) << empty.out;
  EXPECT_TRUE(Has(empty, "LoadMap:  failed to open C:\\windows\\system32\\kernel32.map, err ")) << empty.out;
  EXPECT_NE(FrameStarting(empty, wrk2, "  sp_target!0x"), "") << empty.out;
}

}  // namespace

namespace {

// A file of the given size whose bytes are never written (sparse on the
// Unix side, so it takes no room on the disk).
bool MakeHollowFile(const std::string& path, int64_t size) {
  drxtest::Handle h(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return false;
  LARGE_INTEGER at;
  at.QuadPart = size;
  return SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(h.get());
}

TEST_F(Home, MapFileTooLargeForMemoryLeavesTheModuleWithoutMapSymbols) {
  auto t = Start();
  ASSERT_TRUE(t->ok());
  // 12 TiB: more lines than a module's symbol count can hold, and more
  // bytes than any memory here.
  std::string map = home_ / "bin\\sp_target.map";
  ASSERT_TRUE(MakeHollowFile(map, int64_t(12) << 40));
  DWORD wrk2 = t->Tid("WRK2");
  Peek p = RunPeek({"-m", "-l", "-d", "-t", "WRK2", "-p", std::to_string(t->pid())}, NoHomes());
  EXPECT_EQ(p.exit_code, 0u);
  EXPECT_TRUE(Has(p, "LoadMap:  unable to alloc memory for map " + home_.path() + "\\bin\\sp_target.map, err "))
      << p.out;
  EXPECT_NE(FrameStarting(p, wrk2, "  sp_target!0x"), "") << p.out;
  EXPECT_NE(FrameStarting(p, wrk2, "  kernel32!0x"), "") << "the other modules go on";
  EXPECT_EQ(FrameStarting(p, wrk2, "  map_"), "");
}

}  // namespace

namespace {

TEST_F(Home, FrameTextsOfFortyCharactersOrMoreRunIntoTheFirstValue) {
  auto t = Start();
  ASSERT_TRUE(t->ok());
  // Names that give frame texts of under 40, of 40 and more, and of more
  // than the 79 characters a text keeps (a map name keeps 78).
  const std::string mid(56, 'm'), longest(90, 'w');
  home_.Put("bin\\sp_target.map", MapFile(0x180000000ull, {{"map_stage_three", t->Hex("rva.stage_three")},
                                                           {"map_" + mid, t->Hex("rva.stage_two")},
                                                           {longest, t->Hex("rva.worker_main")}}));
  DWORD wrk1 = t->Tid("WRK1");
  Peek p = RunPeek({"-m", "-d", "-t", "WRK1", "-p", std::to_string(t->pid())}, NoHomes());
  std::vector<std::string> section = DumpSection(p, wrk1);
  const std::regex values(R"([0-9A-F]{16} [0-9A-F]{16} [0-9A-F]{16} [0-9A-F]{16})");
  struct Column {
    std::string text_start;
    size_t min_length, max_length;
  };
  const std::vector<Column> columns = {{"  map_stage_three+", 19, 39},
                                       {"  map_" + mid + "+", 64, 79},
                                       {"  " + longest.substr(0, 77), 79, 79}};
  for (const Column& c : columns) {
    std::string line;
    for (const std::string& l : section) {
      if (l.rfind(c.text_start, 0) == 0) line = l;
    }
    ASSERT_NE(line, "") << c.text_start << " in " << p.out;
    // The four values are the last 67 characters; before them the text,
    // padded to 40 columns when it is shorter, else with no blank at all.
    ASSERT_GT(line.size(), 67u);
    EXPECT_TRUE(std::regex_match(line.substr(line.size() - 67), values)) << line;
    std::string text = line.substr(0, line.size() - 67);
    std::string trimmed = text.substr(0, text.find_last_not_of(' ') + 1);
    EXPECT_GE(trimmed.size(), c.min_length) << line;
    EXPECT_LE(trimmed.size(), c.max_length) << line;
    EXPECT_EQ(text.size(), std::max<size_t>(40, trimmed.size())) << line;
    if (trimmed.size() >= 40) {
      EXPECT_EQ(text, trimmed) << "no blank between a long text and its first value";
    }
  }
}

}  // namespace
