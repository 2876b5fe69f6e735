// pageload against the in-process server: pages created, refused and
// replaced, chunking, logins, the command line, and the failure paths the
// stand-ins can inject.
#include <gtest/gtest.h>

#include "client_server.h"
#include "console.h"
#include "console_run.h"
#include "pipe_page.h"
#include "wide_run.h"
#include "common/ansi_names.h"

using clienttest::Account;
using clienttest::Has;
using clienttest::ServerRoot;
using drxtest::RunResult;

namespace {

constexpr uint32_t kFailed = 0xFFFFFFFFu;  // exit(-1)

const char kUsage[] =
    "usage: pageload [-replace] -user <logon> [<page1> <page2> ...]\r\n"
    "       where <logon> ::= <username>/<password>[@<connect_string>]\r\n";
const char kHello[] = "<%@ page language=\"qsp\" %>\n<html><body><%= 'Hello' %></body></html>\n";

class PageloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.AddDatabase("db1");
    root_.AddAccount("db1", Account{"scott", "tiger", ""});
    root_.AddAccount("db1", Account{"locked", "tiger", "", true, false});
    root_.AddAccount("db1", Account{"old", "tiger", "", false, true});
    root_.AddDatabase("db2", "");
    root_.AddAccount("db2", Account{"scott", "tiger", ""});
  }

  RunResult Run(const std::vector<std::string>& args, std::optional<std::string> stdin_data = std::nullopt,
                const std::string& fail = "") {
    drxtest::RunSpec s;
    s.program = drxtest::Program("pageload");
    s.args = args;
    s.env = root_.Env();
    if (!fail.empty()) s.env["DRX_STANDIN_FAIL"] = fail;
    s.cwd = work_.path();
    s.stdin_data = stdin_data;
    return drxtest::Run(s);
  }

  std::string Page(const std::string& name, const std::string& bytes) { return work_.Put(name, bytes); }

  ServerRoot root_;
  drxtest::ScratchDir work_{"pages"};
};

TEST_F(PageloadTest, CreatesRefusesThenReplacesAPage) {
  Page("hello.qsp", kHello);
  RunResult r = Run({"-user", "scott/tiger@db1", "hello.qsp"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(root_.StoredPage("db1", "HELLO"), std::string(kHello));

  // The teardown: the statement, the session end and the detach, then the
  // handles, the environment last.
  EXPECT_EQ(root_.EventNames(),
            (std::vector<std::string>{"attach", "session-begin", "prepare", "execute", "compile", "free:statement",
                                      "session-end", "detach", "free:session", "free:service", "free:server",
                                      "free:environment"}));
  std::vector<std::string> j = root_.Journal();
  ASSERT_EQ(j.size(), 12u);
  EXPECT_TRUE(Has(j[0], {"db=db1", "result=ok"}));
  EXPECT_TRUE(Has(j[1], {"user=\"scott\"", "credentials=database", "mode=default", "result=ok"}));
  EXPECT_TRUE(Has(j[2], {"length=80",
                         "text=\"begin :mesg := dbms_qsp.compile_page(:name, :content, :replace, :is_error); end;\""}));
  EXPECT_TRUE(Has(j[3], {"name=\"hello.qsp\"", "replace=\"0\"", "elements=1", "max=50"}));
  EXPECT_TRUE(Has(j[4], {"page=HELLO", "outcome=created"}));
  EXPECT_TRUE(Has(j[6], {"implicit=0"}));
  EXPECT_TRUE(Has(j[7], {"db=db1", "implicit=0"}));

  r = Run({"-user", "scott/tiger@db1", "hello.qsp"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Page HELLO already exists; not replaced.\n");
  EXPECT_EQ(root_.StoredPage("db1", "HELLO"), std::string(kHello));

  const std::string edited = std::string(kHello) + "<p>more</p>\n";
  Page("hello.qsp", edited);
  r = Run({"-replace", "-user", "scott/tiger@db1", "hello.qsp"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "Page HELLO replaced.\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(root_.StoredPage("db1", "HELLO"), edited);
  EXPECT_TRUE(Has(root_.Events("execute").back(), {"replace=\"1\""}));

  EXPECT_FALSE(root_.AnyFileContains("tiger"));
}

TEST_F(PageloadTest, SendsPagesInChunksOfAtMost2000Bytes) {
  std::string big, exact;
  for (int i = 0; i < 100001; i++) big += (char)('a' + i % 26);
  exact = big.substr(0, 100000);
  Page("big.qsp", big);
  Page("exact.qsp", exact);
  Page("empty.qsp", "");
  RunResult r = Run({"-user", "scott/tiger@db1", "big.qsp", "exact.qsp", "empty.qsp"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "Page EMPTY created with no content.\n");
  EXPECT_EQ(r.err, "");

  std::vector<std::string> ex = root_.Events("execute");
  ASSERT_EQ(ex.size(), 3u);
  EXPECT_TRUE(Has(ex[0], {"name=\"big.qsp\"", "elements=51", "max=100", "lengths=2000*50,1", "bytes=100001",
                          "sha256=" + clienttest::Sha256Hex(big)}));
  // 50 full chunks: the buffers grow before the read that finds the end.
  EXPECT_TRUE(Has(ex[1], {"name=\"exact.qsp\"", "elements=50", "max=100", "lengths=2000*50\t"}));
  EXPECT_TRUE(Has(ex[2], {"name=\"empty.qsp\"", "elements=0", "bytes=0"}));
  // One prepare at the start, one after the growth; the capacity stays.
  EXPECT_EQ(root_.Events("prepare").size(), 2u);
  EXPECT_EQ(root_.StoredPage("db1", "BIG"), big);
  EXPECT_EQ(root_.StoredPage("db1", "EXACT"), exact);
  EXPECT_EQ(root_.StoredPage("db1", "EMPTY"), std::string());
}

// The bound capacity and the bind's maximum still grow by 50 chunks, the
// block prepared and bound again at each step; the buffers behind them
// grow to twice their size, so that a page of 1001 chunks moves them five
// times, not twenty: a sixth move would fail here.
TEST_F(PageloadTest, ALargePageMovesItsBuffersAFewTimesOnly) {
  root_.AddDatabase("db4", "packages=dbms_qsp\nmax_page_bytes=4000000\n");
  root_.AddAccount("db4", Account{"scott", "tiger", ""});
  std::string big;
  while (big.size() < 2000001) big += "<p>a line of a large page</p>\n";
  big.resize(2000001);
  Page("large.qsp", big);
  RunResult r = Run({"-user", "scott/tiger@db4", "large.qsp"}, std::nullopt, "lmmrealloc/content:6");
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "");
  std::vector<std::string> ex = root_.Events("execute");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_TRUE(Has(ex[0], {"elements=1001", "max=1050", "lengths=2000*1000,1", "bytes=2000001"})) << ex[0];
  EXPECT_EQ(root_.Events("prepare").size(), 21u);
  EXPECT_EQ(root_.StoredPage("db4", "LARGE"), big);
}

// A page the server refuses fails its execute: the client's error text is
// printed, the next page is still loaded, and the run completes.
TEST_F(PageloadTest, AFailedExecuteSkipsThePageOnly) {
  root_.AddDatabase("db3", "packages=dbms_qsp\nmax_page_bytes=100\n");
  root_.AddAccount("db3", Account{"scott", "tiger", ""});
  Page("big.qsp", std::string(101, 'b'));
  Page("hello.qsp", kHello);
  RunResult r = Run({"-user", "scott/tiger@db3", "big.qsp", "hello.qsp"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "DRX-31013: page content too large\n");
  EXPECT_EQ(r.out, "");
  std::vector<std::string> ex = root_.Events("execute");
  ASSERT_EQ(ex.size(), 2u);
  EXPECT_TRUE(Has(ex[0], {"name=\"big.qsp\""})) << ex[0];
  EXPECT_EQ(root_.StoredPage("db3", "BIG"), std::nullopt);
  EXPECT_EQ(root_.StoredPage("db3", "HELLO"), std::string(kHello));
}

TEST_F(PageloadTest, CommandLine) {
  struct Case {
    std::vector<std::string> args;
    uint32_t code;
    std::string err;
  } cases[] = {
      {{}, kFailed, kUsage},
      {{"-user"}, kFailed, kUsage},
      {{"hello.qsp"}, kFailed, kUsage},
      {{"-replace", "hello.qsp", "-user", "scott/tiger@db1"}, kFailed, kUsage},
      {{"-user", "scott/tiger@db1", "-user"}, kFailed, kUsage},
      {{"-user", "scott/tiger@db1"}, 0, ""},
      {{"-USER", "-user", "scott/tiger@db1"}, 0, ""},
      {{"-USER", "scott/tiger@db1"}, kFailed, kUsage},  // a page, no logon
  };
  for (const auto& c : cases) {
    RunResult r = Run(c.args);
    std::string what = c.args.empty() ? "(none)" : c.args[0] + " ... (" + std::to_string(c.args.size()) + ")";
    EXPECT_EQ(r.exit_code, c.code) << what;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(r.out, "") << what;
  }
  EXPECT_TRUE(root_.Events("attach").empty());  // none of them connected

  // Unknown options before the pages are ignored; from the first page on
  // everything is a page, -replace included.
  Page("a.qsp", "<p>a</p>\n");
  Page("b.qsp", "<p>b</p>\n");
  RunResult r = Run({"-x", "-user", "scott/tiger@db1", "a.qsp", "b.qsp", "-replace"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "\"-replace\": failed to open file\n");
  std::vector<std::string> ex = root_.Events("execute");
  ASSERT_EQ(ex.size(), 2u);
  EXPECT_TRUE(Has(ex[0], {"name=\"a.qsp\"", "replace=\"0\""}));
  EXPECT_TRUE(Has(ex[1], {"name=\"b.qsp\"", "replace=\"0\""}));
  // The user given with -user wins over the one before it.
  r = Run({"-user", "nobody/x@db1", "-user", "scott/tiger@db1", "a.qsp"});
  EXPECT_EQ(r.err, "Page A already exists; not replaced.\n");
}

TEST_F(PageloadTest, PromptsForAMissingPassword) {
  Page("hello.qsp", kHello);
  // No console: the prompt goes to standard error, its line ended, and the
  // results on standard output stay as they are.
  RunResult r = Run({"-user", "scott@db1", "hello.qsp"}, std::string("tiger\r\n"));
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Enter password: \n");
  EXPECT_TRUE(root_.StoredPage("db1", "HELLO").has_value());
  r = Run({"-replace", "-user", "scott@db1", "hello.qsp"}, std::string("tiger\n"));
  EXPECT_EQ(r.out, "Page HELLO replaced.\n");
  EXPECT_EQ(r.err, "Enter password: \n");

  // End of input before an answer: nothing is attached.
  ServerRoot fresh;
  drxtest::RunSpec s;
  s.program = drxtest::Program("pageload");
  s.args = {"-user", "scott@db1", "hello.qsp"};
  s.env = fresh.Env();
  s.cwd = work_.path();
  r = drxtest::Run(s);
  EXPECT_EQ(r.exit_code, kFailed);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Enter password: \nFailed to retrieve password.");
  EXPECT_TRUE(fresh.Events("attach").empty());
}

// At a console the prompt is on the screen even when both output streams
// are redirected, and neither stream gets it.
TEST_F(PageloadTest, PromptsAtTheConsoleWhenOutputIsRedirected) {
  Page("hello.qsp", kHello);
  ASSERT_EQ(Run({"-user", "scott/tiger@db1", "hello.qsp"}).exit_code, 0u);
  drxtest::RunSpec s;
  s.program = drxtest::Program("pageload");
  s.args = {"-replace", "-user", "scott@db1", "hello.qsp"};
  s.env = root_.Env();
  s.cwd = work_.path();
  clienttest::ConsoleRunResult c = clienttest::RunInConsole(s, "Enter password:", "tiger\r");
  EXPECT_TRUE(c.saw_text) << c.screen;
  EXPECT_EQ(c.run.exit_code, 0u) << c.run.err;
  EXPECT_EQ(c.run.out, "Page HELLO replaced.\n");
  EXPECT_EQ(c.run.err, "");
  EXPECT_EQ(c.screen.find("tiger"), std::string::npos) << c.screen;  // not echoed
}

TEST_F(PageloadTest, LoginFailures) {
  Page("hello.qsp", kHello);
  struct Case {
    std::string logon;
    std::string err;
  } cases[] = {
      {"scott/wrong@db1", "DRX-31004: invalid user name or password\n"},
      {"nobody/tiger@db1", "DRX-31004: invalid user name or password\n"},
      {"@db1", "Invalid user information."},
      {"scott/tiger@", "Invalid user information."},
      {"scott/tiger@nodb", "DRX-31001: cannot resolve connect identifier 'nodb'\n"},
      {"scott/tiger@..\\db1", "DRX-31001: cannot resolve connect identifier '..\\db1'\n"},
      {"locked/tiger@db1", "DRX-31006: account is locked\n"},
      // Logged in with a warning is not a login for pageload.
      {"old/tiger@db1", "DRX-31007: password will expire within 7 days\n"},
      {"scott/tiger@db1 edition=NOPE", "DRX-31008: edition 'NOPE' does not exist\n"},
      {"scott/tiger@db1 edition=", "Invalid user information."},
      {"scott/tiger@db2",
       "DRX-31011: package DBMS_QSP is not installed\nQuill Server Pages package may not be installed properly.\n"},
  };
  for (const auto& c : cases) {
    RunResult r = Run({"-user", c.logon, "hello.qsp"});
    EXPECT_EQ(r.exit_code, kFailed) << c.logon;
    EXPECT_EQ(r.err, c.err) << c.logon;
    EXPECT_EQ(r.out, "") << c.logon;
  }
  EXPECT_FALSE(root_.StoredPage("db1", "HELLO").has_value());
  // Every attached connection was ended in order, none implicitly.
  for (const auto& l : root_.Journal()) EXPECT_EQ(l.find("implicit=1"), std::string::npos) << l;
  EXPECT_FALSE(root_.AnyFileContains("tiger"));
  EXPECT_FALSE(root_.AnyFileContains("wrong"));
}

TEST_F(PageloadTest, ServerMessagesGoToTheirStreams) {
  Page("bad.qsp", "<html>\n  <% unclosed\n");
  Page("dir.qsp", "<%@ import x %>");
  Page("9lives.qsp", "x");
  Page("zero.qsp", std::string("ab\n\0", 4));
  Page("folder\\x", "");
  Page("ok.qsp", "<%-- note --%><%! int n; %>");
  RunResult r = Run({"-user", "scott/tiger@db1 edition=base", "bad.qsp", "dir.qsp", "9lives.qsp", "missing.qsp",
                     "zero.qsp", "folder", "ok.qsp"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Page BAD: line 2, column 3: unterminated tag\n"
            "Page DIR: line 1, column 1: unknown directive 'import'\n"
            "Invalid page name '9lives.qsp'.\n"
            "\"missing.qsp\": failed to open file\n"
            "Page ZERO: line 2, column 1: page contains a NUL byte\n"
            "\"folder\": failed to open file\n");
  EXPECT_FALSE(root_.StoredPage("db1", "BAD").has_value());
  EXPECT_TRUE(root_.StoredPage("db1", "OK").has_value());
}

TEST_F(PageloadTest, RefusesAPageNameLongerThanItsBuffer) {
  std::string dir(200, 'd');
  std::string name = dir + "\\" + std::string(55, 'n') + ".q";  // 258 bytes
  Page(name, "<p/>");
  Page("ok.qsp", "<p/>");
  RunResult r = Run({"-user", "scott/tiger@db1", name, "ok.qsp"});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "\"" + name + "\": page name is too long\n");
  EXPECT_EQ(root_.Events("execute").size(), 1u);
}

TEST_F(PageloadTest, InitialisationFailures) {
  for (const char* fail : {"lpminit", "ZPIEnvCreate", "ZPIHandleAlloc:3"}) {
    RunResult r = Run({"-user", "scott/tiger@db1", "x.qsp"}, std::nullopt, fail);
    EXPECT_EQ(r.exit_code, kFailed) << fail;
    EXPECT_EQ(r.err, "pageload: initialization failed\r\n") << fail;
  }
  RunResult r = Run({"-user", "scott/tiger@db1", "x.qsp"}, std::nullopt, "lmmmalloc/content arcode");
  EXPECT_EQ(r.exit_code, kFailed);
  EXPECT_EQ(r.err, "pageload: out of memory\n");
  EXPECT_EQ(root_.EventNames(),
            (std::vector<std::string>{"attach", "session-begin", "session-end", "detach", "free:session",
                                      "free:service", "free:server", "free:environment"}));
}

TEST_F(PageloadTest, AReadErrorNeverReplacesAGoodPage) {
  std::string good(5000, 'g'), newer(5000, 'n');
  Page("p.qsp", good);
  ASSERT_EQ(Run({"-user", "scott/tiger@db1", "p.qsp"}).exit_code, 0u);
  Page("p.qsp", newer);
  RunResult r = Run({"-replace", "-user", "scott/tiger@db1", "p.qsp"}, std::nullopt, "lfird:2");
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "\"p.qsp\": failed to read file\n");
  EXPECT_EQ(root_.Events("execute").size(), 1u);  // only the first run's
  EXPECT_EQ(root_.StoredPage("db1", "P"), good);
}

TEST_F(PageloadTest, AFailedGrowthSkipsThePageAndKeepsTheBinds) {
  std::string big(100001, 'b');
  Page("big.qsp", big);
  Page("small.qsp", "<p>small</p>");
  // The content buffer moves, the length array cannot follow: the page is
  // skipped, the block is bound again at the old capacity.
  RunResult r = Run({"-user", "scott/tiger@db1", "big.qsp", "small.qsp"}, std::nullopt, "lmmrealloc/content alen");
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "pageload: out of memory\n");
  std::vector<std::string> ex = root_.Events("execute");
  ASSERT_EQ(ex.size(), 1u);
  EXPECT_TRUE(Has(ex[0], {"name=\"small.qsp\"", "elements=1", "max=50", "bytes=12"}));
  EXPECT_EQ(root_.Events("prepare").size(), 2u);
  EXPECT_FALSE(root_.StoredPage("db1", "BIG").has_value());
}

TEST_F(PageloadTest, NoStatementLeftEndsTheRun) {
  Page("big.qsp", std::string(100001, 'b'));
  Page("small.qsp", "<p>small</p>");
  RunResult r = Run({"-user", "scott/tiger@db1", "big.qsp", "small.qsp"}, std::nullopt, "ZPIHandleAlloc/4:2");
  EXPECT_EQ(r.exit_code, kFailed);
  EXPECT_EQ(r.err, "ZPI-21022: handle could not be allocated\n");
  EXPECT_TRUE(root_.Events("execute").empty());
  EXPECT_EQ(root_.Events("detach").size(), 1u);
  EXPECT_TRUE(Has(root_.Events("detach")[0], {"implicit=0"}));
}

TEST_F(PageloadTest, AFailedStatementReleaseFailsTheRun) {
  Page("hello.qsp", kHello);
  RunResult r = Run({"-user", "scott/tiger@db1", "hello.qsp"}, std::nullopt, "ZPIHandleFree/4");
  EXPECT_EQ(r.exit_code, kFailed);
  EXPECT_EQ(r.err, "ZPI-21015: handle could not be freed\n");
  EXPECT_TRUE(root_.StoredPage("db1", "HELLO").has_value());
}

TEST_F(PageloadTest, AnUnreadableErrorTextIsReported) {
  Page("hello.qsp", kHello);
  RunResult r = Run({"-user", "scott/wrong@db1", "hello.qsp"}, std::nullopt, "ZPIErrorGet");
  EXPECT_EQ(r.exit_code, kFailed);
  EXPECT_EQ(r.err, "Failed to retrieve ZPI error message.");
}

// A page may be a pipe: its end (the writer closing it) is the end of the
// page, not a read error.
TEST_F(PageloadTest, APipeIsReadToItsEnd) {
  std::string body;
  while (body.size() < 5000) body += "<p>piped line</p>\n";
  clienttest::PipePage page("piped", body);
  RunResult r = Run({"-user", "scott/tiger@db1", page.path()});
  EXPECT_TRUE(page.served());
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  std::string key = page.path().substr(page.path().rfind('\\') + 1);
  key = key.substr(0, key.size() - 4);
  for (auto& ch : key) ch = (char)toupper((unsigned char)ch);
  EXPECT_EQ(root_.StoredPage("db1", key), body);
  ASSERT_EQ(root_.Events("execute").size(), 1u);
  EXPECT_TRUE(Has(root_.Events("execute")[0], {"elements=4", "bytes=" + std::to_string(body.size())}));
}

// While pages load, the logon given on the command line is in neither the
// program's arguments nor the runtime's (__argv).
TEST_F(PageloadTest, NoArgumentKeepsTheLogon) {
  root_.AddAccount("db1", Account{"piper", "Zq7Secret", ""});
  const std::string logon = "piper/Zq7Secret@db1";
  std::optional<std::string> program, option, runtime_logon;
  clienttest::PipePage page("piped", "<p/>", [&](DWORD pid) {
    program = clienttest::RuntimeArgument(pid, 0);
    option = clienttest::RuntimeArgument(pid, 1);
    runtime_logon = clienttest::RuntimeArgument(pid, 2);
  });
  RunResult r = Run({"-user", logon, page.path()});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "");
  // The look reaches the runtime's arguments: the ones around it are there.
  ASSERT_TRUE(program.has_value());
  EXPECT_NE(program->find("pageload"), std::string::npos) << *program;
  EXPECT_EQ(option, std::string("-user"));
  EXPECT_EQ(runtime_logon, std::string());

  // A logon that a later -user overrides goes as well.
  std::optional<std::string> first, second;
  clienttest::PipePage again("piped", "<p/>", [&](DWORD pid) {
    first = clienttest::RuntimeArgument(pid, 2);
    second = clienttest::RuntimeArgument(pid, 4);
  });
  r = Run({"-user", "scott/tiger@db1", "-user", logon, again.path()});
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(first, std::string());
  EXPECT_EQ(second, std::string());
}

}  // namespace

namespace {

// A page file name with a character the code page cannot hold reaches
// pageload as a look-alike ("hs.qsp" for "h" and an acute "s"): another
// file, loaded as a page of another name. What was typed names no file
// that can be opened; the other pages load as ever.
TEST_F(PageloadTest, PageNameTheCodePageCannotCarryIsNotTakenForAnother) {
  std::string shown;
  ASSERT_FALSE(common::ExactAnsi(L"h\u015b.qsp", &shown)) << "the code page holds this character";
  Page("hs.qsp", "look-alike");
  Page("hello.qsp", kHello);
  ASSERT_TRUE(clienttest::PutWide(common::WideFromAnsi(work_.path()) + L"\\h\u015b.qsp", kHello));
  clienttest::WideRunResult r = clienttest::RunWide(
      drxtest::Program("pageload"), L"-user scott/tiger@db1 h\u015b.qsp hello.qsp", root_.Env(), work_.path());
  EXPECT_EQ(r.exit_code, 0u);
  EXPECT_EQ(r.out, "");
  // The name shown is the one that reached pageload.
  EXPECT_EQ(r.err.substr(0, 2), "\"h") << r.err;
  const std::string tail = ".qsp\": failed to open file\n";
  ASSERT_GE(r.err.size(), tail.size()) << r.err;
  EXPECT_EQ(r.err.substr(r.err.size() - tail.size()), tail) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(root_.StoredPage("db1", "HS"), std::nullopt);
  EXPECT_EQ(root_.StoredPage("db1", "HELLO"), std::string(kHello));
  EXPECT_EQ(root_.Events("execute").size(), 1u);
}

}  // namespace

namespace {

// An answer at the console longer than the prompt reads at once: the rest
// of its line must not stay typed for whoever reads the console next (a
// command interpreter would run it, echoed). The next reader, a second
// pageload here, gets the next line.
TEST_F(PageloadTest, ALongAnswerAtTheConsoleLeavesNothingOfItTyped) {
  Page("hello.qsp", kHello);
  drxtest::RunSpec pageload;
  pageload.program = drxtest::Program("pageload");
  pageload.args = {"-user", "scott@db1", "hello.qsp"};
  const std::string once = drxtest::CommandLine(pageload) + " <CON >NUL 2>NUL";
  drxtest::RunSpec run;
  run.raw_command_line = "cmd.exe /s /c \"" + once + " & " + once + "\"";
  run.env = root_.Env();
  run.cwd = work_.path();
  drxtest::Console console;
  ASSERT_TRUE(console.Start(run, drxtest::Console::Kind::kPseudoScreen));
  ASSERT_TRUE(console.WaitForText("Enter password:"));
  ASSERT_TRUE(console.Type(std::string(1024, 'x') + "TAIL\r"));
  ASSERT_TRUE(console.WaitForText("Enter password:", 2));
  ASSERT_TRUE(console.Type("tiger\r"));
  ASSERT_TRUE(console.WaitExit(30000).has_value());
  // The first login fails (no password is so long); the second is made
  // with the line typed for it.
  std::vector<std::string> begins = root_.Events("session-begin");
  ASSERT_EQ(begins.size(), 1u) << console.Painted();
  EXPECT_TRUE(Has(begins[0], {"result=ok"})) << begins[0];
  EXPECT_EQ(root_.StoredPage("db1", "HELLO"), std::string(kHello));
  EXPECT_EQ(console.Painted().find("TAIL"), std::string::npos) << console.Painted();
}

}  // namespace
