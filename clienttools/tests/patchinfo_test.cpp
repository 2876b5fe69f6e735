// patchinfo end to end: the command line, the file estimate, and the
// server report against the in-process server.
#include <gtest/gtest.h>

#include "client_server.h"
#include "console_run.h"
#include "pipe_page.h"
#include "host.h"
#include "wide_run.h"
#include "common/ansi_names.h"

using clienttest::Account;
using clienttest::Has;
using clienttest::ServerRoot;
using drxtest::RunResult;

namespace {

const char kUsage[] =
    "\nUsage: \n\n  Print memory requirements for an online patch:\n\n"
    "    patchinfo memoryreqs <patch-file-name> [-c <connect-string>] [-p]\n\n"
    "  Where:\n\n"
    "    -c <connect-string>      - DBA connect string\n"
    "    -p                       - Prompt for password\n\n";
const char kFileSentence[] = "Online patch 'p1.pch' will use estimated\n2048KB of system virtual memory.\n";
const char kServerSentence[] =
    "Online patch 'p1.pch' is currently using estimated\n21MB of system virtual memory.\n";
const char kSysdba[] = "sys/Secret1@db1 as sysdba";

class PatchinfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    work_.Put("p1.pch", std::string(1048576, 'p'));
    root_.AddDatabase("db1");
    root_.AddAccount("db1", Account{"scott", "tiger", ""});
    root_.AddAccount("db1", Account{"sys", "Secret1", "sysdba"});
    root_.AddExternal("db1", clienttest::OsUser(), "sysdba");
    root_.SetProcesses("db1", "pid,spid\n1,100\n2,200\n3,200\n");
    root_.SetPatches("db1", "p1.pch,1,1048576,4194304,16777216\ntwice.pch,1,1,1,1\ntwice.pch,2,1,1,1\n");
  }

  RunResult Run(const std::vector<std::string>& args, std::map<std::string, std::optional<std::string>> env = {},
                std::optional<std::string> stdin_data = std::nullopt) {
    drxtest::RunSpec s;
    s.program = drxtest::Program("patchinfo");
    s.args = args;
    s.env = root_.Env();
    s.env["DROVIX_HOME"] = std::nullopt;
    for (auto& kv : env) s.env[kv.first] = kv.second;
    s.cwd = work_.path();
    s.stdin_data = stdin_data;
    return drxtest::Run(s);
  }

  ServerRoot root_;
  drxtest::ScratchDir work_{"patch"};
};

TEST_F(PatchinfoTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    uint32_t code;
    std::string err;
    bool usage;
  } cases[] = {
      {{}, 4, "ERROR: unrecognized command line.\n", true},
      {{"memoryreqs"}, 4, "ERROR: patch file name is not specified.\n", false},
      {{"MEMORYREQS", "p"}, 4, "ERROR: unrecognized command verb 'MEMORYREQS'.\n", true},
      {{"-hx"}, 4, "ERROR: unrecognized command verb '-hx'.\n", true},
      {{"memoryreqs", "p", "-c"}, 4, "ERROR: expecting parameter for '-c'.\n", true},
      {{"memoryreqs", "p", "-conndb1"}, 4, "ERROR: unrecognized command option '-conndb1'.\n", true},
      {{"memoryreqs", "p", "-px"}, 4, "ERROR: unrecognized command option '-px'.\n", true},
      {{"memoryreqs", "p", "-p=1"}, 4, "ERROR: unrecognized command option '-p=1'.\n", true},
      {{"memoryreqs", "p", "-h=1"}, 4, "ERROR: unrecognized command option '-h=1'.\n", true},
      {{"memoryreqs", "a", "--", "b"}, 4, "ERROR: too many arguments on the command line.\n", true},
      {{"memoryreqs", "--", "a", "b"}, 4, "ERROR: too many arguments on the command line.\n", true},
      {{"memoryreqs", "a", "b"}, 4, "ERROR: too many arguments on the command line.\n", true},
      {{"memoryreqs", "-c", "-h"}, 4, "ERROR: patch file name is not specified.\n", false},  // "-h" is the value
      {{"-h"}, 0, "", true},
      {{"-help"}, 0, "", true},
      {{"--he"}, 0, "", true},
      {{"memoryreq", "p1.pch", "--help"}, 0, "", true},
      {{"memoryreqs", "p1.pch", "-c", "x", "-h", "-bogus"}, 0, "", true},
  };
  for (const auto& c : cases) {
    std::string what;
    for (const auto& a : c.args) what += a + " ";
    RunResult r = Run(c.args);
    EXPECT_EQ(r.exit_code, c.code) << what;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.out, c.usage ? kUsage : "") << what;
  }
  EXPECT_TRUE(root_.Journal().empty());

  // After "--" the next argument is the patch file, whatever it looks like.
  RunResult r = Run({"memoryreqs", "--", "-p"});
  EXPECT_EQ(r.exit_code, 24u);
  EXPECT_EQ(r.err, "ERROR: can not determine patch memory requirements: file does not exist\n");
  r = Run({"memoryreq", "-", "-m"});
  EXPECT_EQ(r.exit_code, 24u);
}

TEST_F(PatchinfoTest, ConnectStringForms) {
  const std::string cs = kSysdba;
  const std::vector<std::vector<std::string>> forms = {
      {"-c=" + cs}, {"--conn=" + cs}, {"-c" + cs}, {"-c", cs}, {"-co", cs}, {"--c", cs}, {"-c", "-x", "-c", cs},
  };
  for (const auto& f : forms) {
    std::vector<std::string> args = {"memoryreqs", "p1.pch", "-m"};
    args.insert(args.end(), f.begin(), f.end());
    RunResult r = Run(args);
    EXPECT_EQ(r.exit_code, 0u) << f[0];
    EXPECT_EQ(r.out, "MEMUSAGE=21MB\n") << f[0];
    EXPECT_EQ(r.err, "") << f[0];
  }
  EXPECT_EQ(root_.Events("session-begin").size(), forms.size());
}

TEST_F(PatchinfoTest, EstimatesFromTheFile) {
  RunResult r = Run({"memoryreqs", "p1.pch"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, kFileSentence);
  EXPECT_EQ(r.err, "");

  r = Run({"memoryreqs", "p1.pch", "-m", "-d"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "MEMUSAGE=estimated 2048KB\n");
  EXPECT_EQ(r.err,
            "DEBUG: Patch memory consumption on the file system: thread=0KB process=0KB shared=1024KB text=1024KB\n"
            "DEBUG: Server has 1 OS processes, 1 Drovix processes and 1 max Drovix processes\n");

  // A bare name missing here is looked for in the home's patch directory.
  drxtest::ScratchDir home("home");
  home.Put("hpatch\\p2.pch", std::string(10000000, 'x'));
  r = Run({"memoryreqs", "p2.pch", "-m"}, {{"DROVIX_HOME", home.path()}});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "MEMUSAGE=estimated 19MB\n");
  r = Run({"memoryreqs", "p2.pch", "-m"}, {{"DROVIX_HOME", home.path() + "\\"}});
  EXPECT_EQ(r.out, "MEMUSAGE=estimated 19MB\n");
  // A name with a directory is taken as it is.
  r = Run({"memoryreqs", ".\\p2.pch"}, {{"DROVIX_HOME", home.path()}});
  EXPECT_EQ(r.exit_code, 24u);
}

// A patch file of more than 4 GiB is sized in full, also through a link.
TEST_F(PatchinfoTest, AFileOfMoreThanFourGigabytes) {
  const std::string big = work_ / "big.pch";
  {
    // Sparse: its bytes are never written.
    drxtest::Handle h(CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(h.valid());
    LARGE_INTEGER at;
    at.QuadPart = (1ll << 32) + 1048576;
    ASSERT_TRUE(SetFilePointerEx(h.get(), at, nullptr, FILE_BEGIN) && SetEndOfFile(h.get()));
  }
  ASSERT_TRUE(drxtest::HostSymlink(big, work_ / "link.pch"));
  for (const char* name : {"big.pch", "link.pch"}) {
    RunResult r = Run({"memoryreqs", name, "-m", "-d"});
    EXPECT_EQ(r.exit_code, 0u) << name;
    EXPECT_EQ(r.out, "MEMUSAGE=estimated 8194MB\n") << name;
    EXPECT_EQ(r.err,
              "DEBUG: Patch memory consumption on the file system: thread=0KB process=0KB shared=4097MB text=4097MB\n"
              "DEBUG: Server has 1 OS processes, 1 Drovix processes and 1 max Drovix processes\n")
        << name;
  }
}

TEST_F(PatchinfoTest, FileFailures) {
  work_.Put("somedir\\x", "x");
  const std::string long_base(513, 'b');
  const std::string long_path = std::string(300, 'd') + "\\" + std::string(512, 'b');
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    uint32_t code;
    std::string err;
  } cases[] = {
      {{"memoryreqs", "nodir\\p1.pch"}, {}, 24, "ERROR: can not determine patch memory requirements: file does not exist\n"},
      {{"memoryreqs", "missing.pch"}, {}, 24, "ERROR: can not determine patch memory requirements: file does not exist\n"},
      {{"memoryreqs", "somedir"}, {}, 24, "ERROR: can not determine patch memory requirements: permission denied\n"},
      {{"memoryreqs", long_base}, {}, 23, "ERROR: file name is too long\n"},
      {{"memoryreqs", "x:" + long_base}, {}, 23, "ERROR: file name is too long\n"},
      {{"memoryreqs", long_path},
       {},
       24,
       "ERROR: can not determine patch memory requirements: category=-1, err=-1, op=file name is too long, "
       "location=sksptchutl_locate_patch\n"},
      {{"memoryreqs", "p1.pch"},
       {{"DRX_STANDIN_FAIL", "SlfStatn"}},
       24,
       "ERROR: can not determine patch memory requirements: category=-4, err=31, op=stat, location=SlfStatn\n"},
  };
  // Without a home, and with a home whose patch directory holds readable
  // files of the names that are here but cannot be read: those are still
  // reported, never taken from the home.
  drxtest::ScratchDir home("home");
  home.Put("hpatch\\somedir", "x");
  for (const std::optional<std::string>& drovix_home : {std::optional<std::string>(), std::optional(home.path())}) {
    for (const auto& c : cases) {
      std::map<std::string, std::optional<std::string>> env = c.env;
      env["DROVIX_HOME"] = drovix_home;
      RunResult r = Run(c.args, env);
      std::string what = c.args[1].substr(0, 40) + (drovix_home ? " (home)" : "");
      EXPECT_EQ(r.exit_code, c.code) << what;
      EXPECT_EQ(r.err, c.err) << what;
      EXPECT_EQ(r.out, "") << what;
    }
  }
}

// Readable means that it opens: a patch file that another process holds
// without sharing cannot be read, whatever its attributes say.
// The home's patch directory is no way round it: its file of the same
// name is another patch.
TEST_F(PatchinfoTest, AFileHeldWithoutSharingIsNotReadable) {
  drxtest::ScratchDir home("home");
  home.Put("hpatch\\p1.pch", std::string(10000000, 'h'));
  drxtest::Handle held(CreateFileA((work_ / "p1.pch").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.valid());
  RunResult r = Run({"memoryreqs", "p1.pch"});
  RunResult in_home = Run({"memoryreqs", "p1.pch", "-m"}, {{"DROVIX_HOME", home.path()}});
  held.reset();
  const char kLocked[] =
      "ERROR: can not determine patch memory requirements: category=-4, err=32, op=access failed, "
      "location=SlfAccess\n";
  EXPECT_EQ(r.exit_code, 24u);
  EXPECT_EQ(r.err, kLocked);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(in_home.exit_code, 24u);
  EXPECT_EQ(in_home.err, kLocked);
  EXPECT_EQ(in_home.out, "");
}

TEST_F(PatchinfoTest, ReportsFromAPrivilegedSession) {
  RunResult r = Run({"memoryreqs", "sub\\p1.pch", "-c", kSysdba, "-m", "-d"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "MEMUSAGE=21MB\n");
  EXPECT_EQ(r.err,
            "DEBUG: Patch memory consumption on the server: thread=1024KB process=4096KB shared=16MB\n"
            "INFO: memory requirements are for the patch installed on the server\n"
            "DEBUG: Server has 1 OS processes, 1 Drovix processes and 1 max Drovix processes\n");

  EXPECT_EQ(root_.EventNames(),
            (std::vector<std::string>{"attach", "session-begin", "prepare", "execute", "prepare", "execute",
                                      "session-end", "detach", "free:session", "free:server", "free:service",
                                      "free:error", "free:environment"}));
  std::vector<std::string> j = root_.Journal();
  ASSERT_EQ(j.size(), 13u);
  EXPECT_TRUE(Has(j[0], {"db=db1"}));
  EXPECT_TRUE(Has(j[1], {"user=\"sys\"", "mode=sysdba", "result=ok"}));
  EXPECT_TRUE(Has(j[2], {"length=276", "text=\"select  (select count(unique SPID)     from sys.v$process"}));
  EXPECT_TRUE(Has(j[3], {"statement=process_counts", "rows=1"}));
  EXPECT_TRUE(Has(j[4], {"length=122",
                         "text=\"select thread_size, private_size, shared_size, state from sys.x$ksptch  where patch_name "
                         "= :1 and (state = 1 or state = 2)\""}));
  EXPECT_TRUE(Has(j[5], {"statement=patch_memory", ":1=(type=1,length=6)\"p1.pch\"", "rows=1"}));
  EXPECT_TRUE(Has(j[6], {"implicit=0"}));
  EXPECT_TRUE(Has(j[7], {"implicit=0"}));

  r = Run({"memoryreqs", "p1.pch", "-c", kSysdba});
  EXPECT_EQ(r.out, kServerSentence);
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(root_.AnyFileContains("Secret1"));
}

// A database that gives no process count: the privileged run warns, and
// the server's figures still stand.
TEST_F(PatchinfoTest, NoProcessCountIsAWarningOnly) {
  root_.AddDatabase("db2", "packages=dbms_qsp\n");
  root_.AddAccount("db2", Account{"sys", "Secret1", "sysdba"});
  root_.SetPatches("db2", "p1.pch,1,1048576,4194304,16777216\n");
  RunResult r = Run({"memoryreqs", "p1.pch", "-c", "sys/Secret1@db2 as sysdba", "-m"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err,
            "WARNING: can not determine number of Drovix processes: ZPI-21008: NULL fetched into a define without "
            "indicator\n");
  EXPECT_EQ(r.out, "MEMUSAGE=21MB\n");
}

TEST_F(PatchinfoTest, ExternalLoginNeverPrompts) {
  RunResult r = Run({"memoryreqs", "p1.pch", "-c", "/@db1 as sysdba", "-p"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, kServerSentence);
  ASSERT_EQ(root_.Events("session-begin").size(), 1u);
  EXPECT_TRUE(Has(root_.Events("session-begin")[0], {"credentials=external", "mode=sysdba", "result=ok"}));
}

TEST_F(PatchinfoTest, PromptsForThePassword) {
  // No console: the prompt and its line end go to standard error, the
  // results alone to standard output.
  RunResult r = Run({"memoryreqs", "p1.pch", "-c", "sys@db1 as sysdba", "-p"}, {}, std::string("Secret1\n"));
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, kServerSentence);
  EXPECT_EQ(r.err, "Password: \n");
  r = Run({"memoryreqs", "p1.pch", "-c", "sys@db1 as sysdba", "-p", "-m"}, {}, std::string("Secret1\r\n"));
  EXPECT_EQ(r.out, "MEMUSAGE=21MB\n");
  EXPECT_EQ(r.err, "Password: \n");
  // At end of input the password is empty, and stays inside its buffer.
  r = Run({"memoryreqs", "p1.pch", "-c", "sys@db1 as sysdba", "-p"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, kFileSentence);
  EXPECT_EQ(r.err, "Password: \nWARNING: can not connect to the database: DRX-31004: invalid user name or password\n");
}

// While it waits for the password, the connect string given on the
// command line is in neither the program's arguments nor the runtime's
// (__argv), whichever form gives it.
TEST_F(PatchinfoTest, NoArgumentKeepsTheConnectString) {
  const std::string connect = "sys/Secret1@db1 as sysdba";
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<int, std::string>> left;  // what stays of which argument
  } cases[] = {
      {{"-c", connect}, {{4, ""}}},
      {{"--conn=" + connect}, {{3, "--conn="}}},
      {{"-c" + connect}, {{3, "-c"}}},
      // A connect string that a later one overrides goes as well.
      {{"-c", "sys/Other9@db1", "-c", connect}, {{4, ""}, {6, ""}}},
  };
  for (const auto& c : cases) {
    drxtest::RunSpec s;
    s.program = drxtest::Program("patchinfo");
    s.args = {"memoryreqs", "p1.pch"};
    s.args.insert(s.args.end(), c.args.begin(), c.args.end());
    s.args.push_back("-p");
    s.env = root_.Env();
    s.env["DROVIX_HOME"] = std::nullopt;
    s.cwd = work_.path();
    std::optional<std::string> verb;
    std::vector<std::optional<std::string>> held;
    RunResult r = clienttest::RunAtPrompt(s, "Password: ", [&](DWORD pid) {
      verb = clienttest::RuntimeArgument(pid, 1);
      for (const auto& l : c.left) held.push_back(clienttest::RuntimeArgument(pid, l.first));
    }, "Secret1\n");
    EXPECT_EQ(r.exit_code, 0u) << c.args[0];
    EXPECT_EQ(r.out, kServerSentence) << c.args[0];
    EXPECT_EQ(verb, std::string("memoryreqs")) << c.args[0];  // the look reaches
    ASSERT_EQ(held.size(), c.left.size());
    for (size_t i = 0; i < held.size(); i++) EXPECT_EQ(held[i], c.left[i].second) << c.args[0] << " " << i;
  }
}

// At a console the prompt is on the screen, also with standard output and
// error redirected; the result line is all that standard output gets.
TEST_F(PatchinfoTest, PromptsAtTheConsoleWhenOutputIsRedirected) {
  drxtest::RunSpec s;
  s.program = drxtest::Program("patchinfo");
  s.args = {"memoryreqs", "p1.pch", "-c", "sys@db1 as sysdba", "-p", "-m"};
  s.env = root_.Env();
  s.env["DROVIX_HOME"] = std::nullopt;
  s.cwd = work_.path();
  clienttest::ConsoleRunResult c = clienttest::RunInConsole(s, "Password:", "Secret1\r");
  EXPECT_TRUE(c.saw_text) << c.screen;
  EXPECT_EQ(c.run.exit_code, 0u) << c.run.err;
  EXPECT_EQ(c.run.out, "MEMUSAGE=21MB\n");
  EXPECT_EQ(c.run.err, "");
  EXPECT_EQ(c.screen.find("Secret1"), std::string::npos) << c.screen;
}

TEST_F(PatchinfoTest, FallsBackToTheFile) {
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    std::string err;
  } cases[] = {
      {{"-c", "scott/tiger@db1"},
       {},
       "WARNING: can not determine number of Drovix processes: DRX-31012: insufficient privileges to read SYS.V$PROCESS\n"
       "WARNING: can not determine patch state: DRX-31012: insufficient privileges to read SYS.X$KSPTCH\n"},
      {{"-c", "sys/wrong@db1 as sysdba"}, {}, "WARNING: can not connect to the database: DRX-31004: invalid user name or password\n"},
      {{"-c", "scott/tiger@db1 as sysdba"},
       {},
       "WARNING: can not connect to the database: DRX-31005: insufficient privileges for the requested session mode\n"},
      {{"-c", "sys/Secret1@nodb as sysdba"}, {}, "WARNING: can not connect to the database: DRX-31001: cannot resolve connect identifier 'nodb'\n"},
      {{"-c", "sys/Secret1 as sysdba as sysoper"}, {}, "WARNING: can not connect to the database: can not parse connection string\n"},
      {{"-c", "sys/Secret1@db1 as sysdba"}, {{"DRX_STANDIN_FAIL", "ZPIEnvCreate"}}, "WARNING: can not connect to the database: can not create ZPI environment\n"},
      {{"-c", "sys/Secret1@db1 as sysdba"}, {{"DRX_STANDIN_FAIL", "ZPIHandleAlloc/8"}}, "WARNING: can not connect to the database: can not create ZPI handle\n"},
      {{"-c", "sys/wrong@db1 as sysdba"}, {{"DRX_STANDIN_FAIL", "ZPIErrorGet"}}, "WARNING: can not connect to the database: internal error\n"},
      {{"-c", "sys/Secret1@db1 as sysdba"},
       {{"DRX_STANDIN_FAIL", "ZPIStmtFetch2:2"}},
       "WARNING: can not determine patch state: ZPI-21021: fetch failed\n"},
      // Sized by bytes, a multi-byte connect string still parses.
      {{"-c", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9@db1"},
       {{"DRX_CHARSET", "UTF8"}},
       "WARNING: can not connect to the database: DRX-31004: invalid user name or password\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"memoryreqs", "p1.pch"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = Run(args, c.env);
    EXPECT_EQ(r.exit_code, 0u) << c.args[1];
    EXPECT_EQ(r.out, kFileSentence) << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[1];
  }
  // Nothing was left attached on any failure path.
  for (const auto& l : root_.Journal()) EXPECT_EQ(l.find("implicit=1"), std::string::npos) << l;
}

TEST_F(PatchinfoTest, PatchStateOutcomes) {
  work_.Put("twice.pch", std::string(1024, 't'));
  work_.Put("other.pch", std::string(1024, 'o'));
  RunResult r = Run({"memoryreqs", "twice.pch", "-c", kSysdba});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "WARNING: can not determine patch state: SELECT returned more than one row\n");
  EXPECT_EQ(r.out, "Online patch 'twice.pch' will use estimated\n2KB of system virtual memory.\n");
  // Unknown to the server: the file, without a word.
  r = Run({"memoryreqs", "other.pch", "-c", kSysdba});
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "Online patch 'other.pch' will use estimated\n2KB of system virtual memory.\n");
}

// The server knows a patch by its file's name. A patch file named in
// another spelling (other case, its 8.3 alias), here or in the patch
// directory, is asked for by the name the file system keeps when the
// server does not know the spelling given.
TEST_F(PatchinfoTest, AnotherSpellingOfThePatchFileFindsTheServersPatch) {
  const std::string long_name = work_.Put("longpatchname.pch", std::string(1000, 'l'));
  char alias[MAX_PATH];
  DWORD n = GetShortPathNameA(long_name.c_str(), alias, sizeof alias);
  ASSERT_TRUE(n > 0 && n < sizeof alias);
  const std::string short_base = std::string(alias).substr(std::string(alias).find_last_of('\\') + 1);
  ASSERT_NE(short_base, "longpatchname.pch");
  drxtest::ScratchDir home("home");
  home.Put("hpatch\\p3.pch", std::string(1000, '3'));
  root_.SetPatches("db1",
                   "p1.pch,1,1048576,4194304,16777216\nlongpatchname.pch,2,1048576,0,0\np3.pch,1,0,0,3145728\n");
  work_.Put("other.pch", std::string(1024, 'o'));
  const std::map<std::string, std::optional<std::string>> in_home = {{"DROVIX_HOME", home.path()}};
  const std::string kInfo = "INFO: memory requirements are for the patch installed on the server\n";
  struct Case {
    std::string name;
    std::map<std::string, std::optional<std::string>> env;
    std::string out, err;
    std::vector<std::string> asked;  // the names the server was asked for
  } cases[] = {
      {"p1.pch", {}, kServerSentence, "", {"p1.pch"}},
      {"P1.PCH", {}, kServerSentence, "", {"P1.PCH", "p1.pch"}},
      {"nodir\\..\\P1.Pch", {}, kServerSentence, "INFO: memory requirements are for the patch installed on the server\n",
       {"P1.Pch", "p1.pch"}},
      {short_base, {}, "Online patch 'longpatchname.pch' is currently using estimated\n1024KB of system virtual memory.\n",
       "", {short_base, "longpatchname.pch"}},
      {"P3.PCH", in_home, "Online patch 'p3.pch' is currently using estimated\n3072KB of system virtual memory.\n", "",
       {"P3.PCH", "p3.pch"}},
      // Paths in the Win32 file and device namespaces reach the same file.
      {"\\\\?\\" + (work_ / "P1.PCH"), {}, kServerSentence, kInfo, {"P1.PCH", "p1.pch"}},
      {"\\\\.\\" + (work_ / "LONGPATCHNAME.PCH"), {},
       "Online patch 'longpatchname.pch' is currently using estimated\n1024KB of system virtual memory.\n", kInfo,
       {"LONGPATCHNAME.PCH", "longpatchname.pch"}},
      // Unknown to the server under either name: the file, without a word.
      {"OTHER.PCH", {}, "Online patch 'OTHER.PCH' will use estimated\n2KB of system virtual memory.\n", "",
       {"OTHER.PCH", "other.pch"}},
  };
  for (const auto& c : cases) {
    const size_t before = root_.Events("execute").size();
    RunResult r = Run({"memoryreqs", c.name, "-c", kSysdba}, c.env);
    EXPECT_EQ(r.exit_code, 0u) << c.name;
    EXPECT_EQ(r.out, c.out) << c.name;
    EXPECT_EQ(r.err, c.err) << c.name;
    std::vector<std::string> asked;
    std::vector<std::string> ex = root_.Events("execute");
    for (size_t i = before; i < ex.size(); i++) {
      size_t q = ex[i].find(":1=(");
      if (q == std::string::npos) continue;
      q = ex[i].find('"', q);
      asked.push_back(ex[i].substr(q + 1, ex[i].find('"', q + 1) - q - 1));
    }
    EXPECT_EQ(asked, c.asked) << c.name;
  }
}

// The report line is the result: when standard output cannot take it (a
// full disk behind a redirection, a handle not open for writing) the run
// says so and fails.
TEST_F(PatchinfoTest, AReportThatCannotBeWrittenFails) {
  drxtest::SmallTmpfs disk(work_ / "full", 16);
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  std::vector<std::pair<std::string, drxtest::Handle>> sinks;
  if (disk.mounted()) {
    drxtest::Handle out(CreateFileA((disk.path() + "\\out.txt").c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                                    CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(out.valid());
    ASSERT_TRUE(drxtest::FillDisk(disk.path() + "\\fill"));
    sinks.emplace_back("full disk", std::move(out));
  }
  work_.Put("ro.txt", "");
  sinks.emplace_back("read-only handle",
                     drxtest::Handle(CreateFileA((work_ / "ro.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, &sa,
                                                 OPEN_EXISTING, 0, nullptr)));
  for (auto& sink : sinks) {
    ASSERT_TRUE(sink.second.valid()) << sink.first;
    for (const char* flag : {"-m", "-d"}) {
      const std::string err_path = work_ / "err.txt";
      drxtest::Handle err(CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, 0, nullptr));
      ASSERT_TRUE(err.valid());
      drxtest::RunSpec s;
      s.program = drxtest::Program("patchinfo");
      s.args = {"memoryreqs", "p1.pch", flag};
      s.env = root_.Env();
      s.env["DROVIX_HOME"] = std::nullopt;
      s.cwd = work_.path();
      HANDLE old_out = GetStdHandle(STD_OUTPUT_HANDLE), old_err = GetStdHandle(STD_ERROR_HANDLE);
      SetStdHandle(STD_OUTPUT_HANDLE, sink.second.get());
      SetStdHandle(STD_ERROR_HANDLE, err.get());
      drxtest::Process p = drxtest::Process::Start(s);
      SetStdHandle(STD_OUTPUT_HANDLE, old_out);
      SetStdHandle(STD_ERROR_HANDLE, old_err);
      ASSERT_TRUE(p.started()) << sink.first;
      ASSERT_TRUE(p.Wait(30000)) << sink.first;
      err.reset();
      EXPECT_EQ(p.ExitCode(), 27u) << sink.first << " " << flag;
      std::string text = drxtest::ReadFile(err_path).value_or("");
      const std::string want = "ERROR: internal error: can not write to standard output\n";
      ASSERT_GE(text.size(), want.size()) << sink.first;
      EXPECT_EQ(text.substr(text.size() - want.size()), want) << sink.first << " " << flag;
    }
  }
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here: only the read-only handle was tried";
}

TEST_F(PatchinfoTest, ALongReportKeepsItsLineEnd) {
  RunResult r = Run({"memoryreqs", "p1.pch", "-c", "sys/Secret1@" + std::string(1100, 'x')});
  EXPECT_EQ(r.exit_code, 0u);
  std::vector<std::string> lines = drxtest::Lines(r.err);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 1022u);
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_EQ(r.out, kFileSentence);
}

// A relative server directory (a plain name, ".", or a drive-relative
// "Z:" or "Z:name") is the directory that the file system makes of it from
// the current directory: the databases are found there and the journal is
// written there, never at the drive's root.
TEST_F(PatchinfoTest, ARelativeServerDirectoryIsTakenFromTheCurrentDirectory) {
  const std::string root = root_.path();
  ASSERT_EQ(root[1], ':');
  const std::string drive = root.substr(0, 2);
  const size_t cut = root.find_last_of('\\');
  const std::string parent = root.substr(0, cut), leaf = root.substr(cut + 1);
  const std::string drive_journal = drive + "\\journal.log";
  const bool journal_at_drive_root = drxtest::FileExists(drive_journal);
  struct Case {
    std::string setting, cwd;
  } cases[] = {
      {drive, root}, {drive + ".", root}, {".", root}, {".\\", root}, {leaf, parent}, {drive + leaf, parent},
  };
  for (const auto& c : cases) {
    const size_t before = root_.Journal().size();
    drxtest::RunSpec s;
    s.program = drxtest::Program("patchinfo");
    s.args = {"memoryreqs", "p1.pch", "-c", kSysdba, "-m"};
    s.env = root_.Env();
    s.env["DRXCLIENT_SERVER_DIR"] = c.setting;
    s.env["DROVIX_HOME"] = std::nullopt;
    s.cwd = c.cwd;
    RunResult r = drxtest::Run(s);
    EXPECT_EQ(r.exit_code, 0u) << c.setting;
    EXPECT_EQ(r.out, "MEMUSAGE=21MB\n") << c.setting;
    EXPECT_EQ(r.err, "") << c.setting;
    EXPECT_EQ(root_.Journal().size(), before + 13) << c.setting;
    if (!journal_at_drive_root) {
      EXPECT_FALSE(drxtest::FileExists(drive_journal)) << c.setting;
    }
  }
}

TEST_F(PatchinfoTest, InitialisationFailuresAreSilent) {
  RunResult r = Run({"memoryreqs", "p1.pch"}, {{"DRX_STANDIN_FAIL", "lpminit"}});
  EXPECT_EQ(r.exit_code, 1u);
  EXPECT_EQ(r.out + r.err, "");
  r = Run({"memoryreqs", "p1.pch"}, {{"DRX_STANDIN_FAIL", "lxlinit"}});
  EXPECT_EQ(r.exit_code, 2u);
  EXPECT_EQ(r.out + r.err, "");
}

}  // namespace

namespace {

// A patch file name with a character the code page cannot hold reaches
// patchinfo as a look-alike ("ps.pch" for "p" and an acute "s"): the
// estimate of another file, or the server's figures for another patch,
// would be printed under it. No file of the name typed is found.
TEST_F(PatchinfoTest, PatchNameTheCodePageCannotCarryIsNotTakenForAnother) {
  std::string shown;
  ASSERT_FALSE(common::ExactAnsi(L"p\u015b.pch", &shown)) << "the code page holds this character";
  work_.Put("ps.pch", std::string(1048576, 's'));
  root_.SetPatches("db1", "ps.pch,1,1048576,4194304,16777216\n");
  auto env = root_.Env();
  env["DROVIX_HOME"] = std::nullopt;
  const std::string program = drxtest::Program("patchinfo");
  // The look-alike itself, typed as it is, is found.
  clienttest::WideRunResult plain = clienttest::RunWide(program, L"memoryreqs ps.pch -m", env, work_.path());
  EXPECT_EQ(plain.exit_code, 0u);
  EXPECT_EQ(plain.out, "MEMUSAGE=estimated 2048KB\n");
  for (const wchar_t* args : {L"memoryreqs p\u015b.pch -m", L"memoryreqs p\u015b.pch -c \"sys/Secret1@db1 as sysdba\" -m",
                              L"memoryreqs -- p\u015b.pch"}) {
    clienttest::WideRunResult r = clienttest::RunWide(program, args, env, work_.path());
    EXPECT_EQ(r.exit_code, 24u) << common::Utf8FromWide(args);
    EXPECT_EQ(r.out, "") << common::Utf8FromWide(args);
    EXPECT_EQ(r.err, "ERROR: can not determine patch memory requirements: file does not exist\n")
        << common::Utf8FromWide(args);
  }
}

}  // namespace

namespace {

// A product home whose name the code page cannot carry reaches the ANSI
// calls as a look-alike ("hs" for "h" and an acute "s"): the patch
// directory of another home, whose file's estimate would be printed.
TEST_F(PatchinfoTest, HomeTheCodePageCannotCarryLendsNoPatchDirectory) {
  drxtest::ScratchDir homes("pihomes");
  const std::wstring accented = common::WideFromAnsi(homes.path()) + L"\\h\u015b";
  std::string shown;
  ASSERT_FALSE(common::ExactAnsi(accented, &shown)) << "the code page holds this character";
  ASSERT_TRUE(CreateDirectoryW(accented.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryW((accented + L"\\hpatch").c_str(), nullptr));
  homes.Put("hs\\hpatch\\p2.pch", std::string(10000000, 'x'));  // the look-alike home's
  auto env = root_.Env();
  env.erase("DROVIX_HOME");
  struct WideHome {
    explicit WideHome(const std::wstring& value) { SetEnvironmentVariableW(L"DROVIX_HOME", value.c_str()); }
    ~WideHome() { SetEnvironmentVariableW(L"DROVIX_HOME", nullptr); }
  };
  const std::string program = drxtest::Program("patchinfo");
  {
    // The look-alike home itself lends its patch directory.
    WideHome home(common::WideFromAnsi(homes / "hs"));
    clienttest::WideRunResult r = clienttest::RunWide(program, L"memoryreqs p2.pch -m", env, work_.path());
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(r.out, "MEMUSAGE=estimated 19MB\n");
  }
  WideHome home(accented);
  clienttest::WideRunResult r = clienttest::RunWide(program, L"memoryreqs p2.pch -m", env, work_.path());
  EXPECT_EQ(r.exit_code, 24u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ERROR: can not determine patch memory requirements: file does not exist\n");
}

}  // namespace
