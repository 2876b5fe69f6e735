// The client libraries below the tools, linked in: the logon parser, the
// generic helpers, the file access test, and the call interface's handles,
// binds and defines against the in-process server.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "client_server.h"
#include "drxcore.h"
#include "drxgeneric.h"
#include "drxnls.h"
#include "zpi.h"

using clienttest::Account;
using clienttest::Has;
using clienttest::ServerRoot;

namespace {

// Each case gives a logon string and what should come out of it: user, password, connect string,
// edition and privilege (1 after "as sysdba", 2 after "as sysoper", 0 otherwise). The rejected
// cases cover a missing user, an empty connect part, a second "@", a repeated or unknown "as"
// clause, an unclosed quote, and a password without a user.
TEST(Lmxconpar2, Grammar) {
  struct Case {
    const char* logon;
    int ok;
    const char *user, *pw, *conn, *ed;
    int priv;
  } cases[] = {
      {"scott/tiger@db1", 1, "scott", "tiger", "db1", "", 0},
      {"scott@db1", 1, "scott", "", "db1", "", 0},
      {"scott", 1, "scott", "", "", "", 0},
      {"  scott/tiger@db1  ", 1, "scott", "tiger", "db1", "", 0},
      {"/@db1 as sysdba", 1, "/", "", "db1", "", 1},
      {"/", 1, "/", "", "", "", 0},
      {"sys/pw AS SYSOPER", 1, "sys", "pw", "", "", 2},
      {"\"a b/c\"/\"p@ss w\"@db1", 1, "a b/c", "p@ss w", "db1", "", 0},
      {"scott/tiger@db1 edition=E1 as sysdba", 1, "scott", "tiger", "db1", "E1", 1},
      {"@db1", 0, "", "", "", "", 0},
      {"scott/tiger@", 0, "", "", "", "", 0},
      {"scott tiger", 0, "", "", "", "", 0},
      {"scott/tiger@db1 as", 0, "", "", "", "", 0},
      {"scott/tiger@db1 as sysdba as sysoper", 0, "", "", "", "", 0},
      {"scott/tiger@db1 as root", 0, "", "", "", "", 0},
      {"\"\"/x@db1", 0, "", "", "", "", 0},
      {"\"scott/x@db1", 0, "", "", "", "", 0},
      {"scott/tiger@d@b", 0, "", "", "", "", 0},
      {"/pw@db1", 0, "", "", "", "", 0},
      {"", 0, "", "", "", "", 0},
  };
  for (const auto& c : cases) {
    char user[129], pw[129], conn[129], ed[129];
    int priv = -1, parts = -1;
    // priv starts at -1, so a case that expects 0 passes only when the parser writes the privilege
    // itself.
    int ok = lmxconpar2(c.logon, nullptr, nullptr, user, sizeof user, pw, sizeof pw, conn, sizeof conn, ed, sizeof ed,
                        &priv, 0, &parts);
    EXPECT_EQ(ok, c.ok) << c.logon;
    if (!ok) continue;
    EXPECT_STREQ(user, c.user) << c.logon;
    EXPECT_STREQ(pw, c.pw) << c.logon;
    EXPECT_STREQ(conn, c.conn) << c.logon;
    EXPECT_STREQ(ed, c.ed) << c.logon;
    EXPECT_EQ(priv, c.priv) << c.logon;
  }
}

TEST(Lmxconpar2, PartsThatDoNotFitLeaveNothingBehind) {
  char user[6], pw[129], conn[4];
  int priv, parts;
  // The connect part needs 4 bytes with its terminator; the buffer has 4.
  EXPECT_EQ(lmxconpar2("scott/tiger@db1", nullptr, nullptr, user, sizeof user, pw, sizeof pw, conn, sizeof conn,
                       nullptr, 0, &priv, 0, &parts), 1);
  // user has 6 bytes, exactly enough for five letters and a terminator, so all three parts are
  // reported present.
  EXPECT_EQ(parts, LMX_PART_USER | LMX_PART_PASSWORD | LMX_PART_CONNECT);
  // One more connect character needs 5 bytes in a 4-byte buffer, and the whole parse is refused.
  EXPECT_EQ(lmxconpar2("scott/tiger@db12", nullptr, nullptr, user, sizeof user, pw, sizeof pw, conn, sizeof conn,
                       nullptr, 0, &priv, 0, &parts), 0);
  // The refused parse leaves no trace of the five-letter password in pw: all five of its bytes are
  // zero.
  EXPECT_EQ(std::string(pw, 5), std::string(5, '\0'));
  // An edition with nowhere to go is refused.
  EXPECT_EQ(lmxconpar2("a/b@c edition=E", nullptr, nullptr, user, sizeof user, pw, sizeof pw, conn, sizeof conn,
                       nullptr, 0, &priv, 0, &parts), 0);
}

TEST(Generic, SltlnExpandsTheHome) {
  char out[32];
  size_t len = 99;
  {
    drxtest::ScopedEnv home("DROVIX_HOME", std::string("C:\\h"));
    // The home value replaces the leading prefix: "C:\h" becomes "C:\h\hpatch", 11 characters.
    // That is why a buffer of 11 fails.
    ASSERT_EQ(sltln("?#\\hpatch", 9, out, sizeof out, &len), 1);
    EXPECT_STREQ(out, "C:\\h\\hpatch");
    EXPECT_EQ(len, 11u);
    EXPECT_EQ(sltln("?#\\hpatch", 9, out, 11, &len), 0);  // no room for the terminator
  }
  {
    drxtest::ScopedEnv home("DROVIX_HOME", std::string("C:\\h\\"));
    // A home that already ends in a backslash does not get a second one.
    ASSERT_EQ(sltln("?#\\hpatch", 9, out, sizeof out, &len), 1);
    EXPECT_STREQ(out, "C:\\h\\hpatch");
  }
  // An unset home and an empty home both make the expansion fail. sksptchutl_locate_patch then
  // keeps its first failure record.
  for (std::optional<std::string> v : {std::optional<std::string>(), std::optional<std::string>("")}) {
    drxtest::ScopedEnv home("DROVIX_HOME", v);
    EXPECT_EQ(sltln("?#\\hpatch", 9, out, sizeof out, &len), 0);
  }
}

TEST(Generic, SkgoprintIsBounded) {
  char buf[8];
  // The return value is the length actually written, not the length wanted. The 8-byte buffer
  // holds 7 characters and the terminator.
  EXPECT_EQ(skgoprint(buf, sizeof buf, "%s", "0123456789"), 7);
  EXPECT_STREQ(buf, "0123456");
  EXPECT_EQ(skgoprint(buf, sizeof buf, "%lu-%u", (unsigned long)42, 7u), 4);
  EXPECT_STREQ(buf, "42-7");
}

// Each thread gets its own pointer for the same environment. A repeated call on one thread returns
// the same pointer, and a null environment gives null.
TEST(Generic, ThreadContextIsPerThread) {
  int env = 0;
  void* mine = kpummTLSGLOP(&env);
  void* other = nullptr;
  std::thread t([&] { other = kpummTLSGLOP(&env); });
  t.join();
  EXPECT_NE(mine, nullptr);
  EXPECT_NE(other, nullptr);
  EXPECT_NE(mine, other);
  EXPECT_EQ(kpummTLSGLOP(&env), mine);
  EXPECT_EQ(kpummTLSGLOP(nullptr), nullptr);
}

TEST(Nls, CompareAndLength) {
  sword st = -1;
  void* glo = lxlinit(nullptr, 1, &st);
  ASSERT_NE(glo, nullptr);
  lxhnd h;
  lxinitc(&h, glo, 0, 0);
  lxenv* env = lxhLangEnv(&h);
  // Lengths of (size_t)-1 are used for terminated strings, and explicit lengths compare just those
  // bytes. Flags 0 keep "ABC" and "abc" apart, while the last flag value makes them equal.
  EXPECT_EQ(lxsCmpStr("/", (size_t)-1, "/", (size_t)-1, 0x10000000, env, &h), 0);
  EXPECT_LT(lxsCmpStr("abc", (size_t)-1, "abd", (size_t)-1, 0, env, &h), 0);
  EXPECT_GT(lxsCmpStr("b", (size_t)-1, "ab", (size_t)-1, 0, env, &h), 0);
  EXPECT_LT(lxsCmpStr("ab", 2, "abc", 3, 0, env, &h), 0);
  EXPECT_NE(lxsCmpStr("ABC", (size_t)-1, "abc", (size_t)-1, 0, env, &h), 0);
  EXPECT_EQ(lxsCmpStr("ABC", (size_t)-1, "abc", (size_t)-1, 0x10000010, env, &h), 0);
  EXPECT_EQ(lxsulen("abc", env), 3u);
  lxlterm(&h);
}

// The statuses checked here are the ones sksptchutl_locate_patch branches on. Only DRXERR_MISSING
// leads it to search the patch directory, while DRXERR_PERMISSION and the rest are reported as
// they are.
TEST(SlfAccess, MapsTheOsErrors) {
  drxtest::ScratchDir dir("slf");
  std::string file = dir.Put("f.bin", std::string(1234, 'x'));
  drxerr e;
  memset(&e, 0, sizeof e);
  EXPECT_EQ(SlfAccess(file.c_str(), 0, SLF_ACCESS_READ, &e, nullptr), 0);
  ub8 size = 0;
  EXPECT_EQ(SlfStatn(file.c_str(), 0, &size, nullptr, &e, nullptr), 0);
  EXPECT_EQ(size, 1234u);

  struct Case {
    std::string path;
    sb4 status;
    sb4 oserr;
  } cases[] = {
      {dir / "none.bin", DRXERR_MISSING, 2},
      {dir / "nodir\\none.bin", DRXERR_MISSING, 3},
      {dir.path(), DRXERR_PERMISSION, 5},
  };
  for (const auto& c : cases) {
    memset(&e, 0, sizeof e);
    EXPECT_EQ(SlfAccess(c.path.c_str(), 0, SLF_ACCESS_READ, &e, nullptr), -1) << c.path;
    EXPECT_EQ(e.status, c.status) << c.path;
    EXPECT_EQ(e.oserr, c.oserr) << c.path;
    EXPECT_STREQ(e.op, "access failed");
    EXPECT_STREQ(e.loc, "SlfAccess");
  }
  // Held without sharing: any other status, with the OS error.
  drxtest::Handle held(CreateFileA(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held.valid());
  memset(&e, 0, sizeof e);
  EXPECT_EQ(SlfAccess(file.c_str(), 0, SLF_ACCESS_READ, &e, nullptr), -1);
  EXPECT_EQ(e.status, DRXERR_IO);
  // 32 is the Windows sharing-violation code. It is reported under DRXERR_IO, so file_error in the
  // report turns it into an internal error with these figures.
  EXPECT_EQ(e.oserr, 32);
}

// ------------------------------------------------------------ call interface
const char kBlock[] = "begin :mesg := dbms_qsp.compile_page(:name, :content, :replace, :is_error); end;";
// These are the same texts that report.cpp sends. The in-process server answers only statements it
// recognises, as the plain select in HandlesAreChecked shows.
const char kPatchMemory[] =
    "select thread_size, private_size, shared_size, state from sys.x$ksptch  "
    "where patch_name = :1 and (state = 1 or state = 2)";
const char kProcessCounts[] =
    "select  (select count(unique SPID)     from sys.v$process where pid<>1) current_processes,  "
    "(select count(*)     from sys.v$process where pid<>1 ) current_drx_processes,  "
    "(select to_number(value)     from sys.v$parameter   where name = 'processes') max_drx_processes "
    "from dual";

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_.AddDatabase("db1", "packages=dbms_qsp\n");
    root_.AddAccount("db1", Account{"sys", "pw", "sysdba"});
    // A single patch named big. The defines test reads back its first selected column as 2^40, a
    // value too big for four bytes.
    root_.SetPatches("db1", "big,1,1099511627776,1,1\n");
    ASSERT_EQ(ZPIEnvCreate(&env_, 0, nullptr, nullptr, nullptr, nullptr, 0, nullptr), ZPI_SUCCESS);
    ASSERT_EQ(ZPIHandleAlloc(env_, &err_, ZPI_HTYPE_ERROR, 0, nullptr), ZPI_SUCCESS);
    ASSERT_EQ(ZPIHandleAlloc(env_, &srv_, ZPI_HTYPE_SERVER, 0, nullptr), ZPI_SUCCESS);
    ASSERT_EQ(ZPIHandleAlloc(env_, &svc_, ZPI_HTYPE_SVCCTX, 0, nullptr), ZPI_SUCCESS);
    ASSERT_EQ(ZPIHandleAlloc(env_, &sess_, ZPI_HTYPE_SESSION, 0, nullptr), ZPI_SUCCESS);
  }
  void TearDown() override {
    // Freeing the environment alone also frees the handles under it, ending any session and
    // detaching implicitly. Tests that free it themselves set env_ to null.
    if (env_) ZPIHandleFree(env_, ZPI_HTYPE_ENV);
  }

  // The order is needed: the session can begin only on a service context that already holds an
  // attached server. The session is set on the context only after it has begun.
  void Logon(ub4 mode = ZPI_MODE_SYSDBA) {
    ASSERT_EQ(ZPIServerAttach(srv_, err_, "db1", 3, 0), ZPI_SUCCESS) << Error();
    ZPIAttrSet(svc_, ZPI_HTYPE_SVCCTX, srv_, 0, ZPI_ATTR_SERVER, err_);
    ZPIAttrSet(sess_, ZPI_HTYPE_SESSION, (void*)"sys", 3, ZPI_ATTR_USERNAME, err_);
    ZPIAttrSet(sess_, ZPI_HTYPE_SESSION, (void*)"pw", 2, ZPI_ATTR_PASSWORD, err_);
    ASSERT_EQ(ZPISessionBegin(svc_, err_, sess_, ZPI_CRED_RDBMS, mode), ZPI_SUCCESS) << Error();
    ZPIAttrSet(svc_, ZPI_HTYPE_SVCCTX, sess_, 0, ZPI_ATTR_SESSION, err_);
  }

  std::string Error() {
    char text[ZPI_ERROR_MAXMSG] = "";
    sb4 code = 0;
    sword rc = ZPIErrorGet(err_, 1, nullptr, &code, text, sizeof text, ZPI_HTYPE_ERROR);
    // Only the first error record is read. "(none)" means the handle holds no error, as distinct
    // from a failed read.
    return rc == ZPI_SUCCESS ? text : rc == ZPI_NO_DATA ? "(none)" : "(failed)";
  }

  ServerRoot root_;
  // Members are built in declaration order, so root_ exists before its path is read here.
  // Declaring this member above root_ would read an unbuilt object.
  drxtest::ScopedEnv server_{"DRXCLIENT_SERVER_DIR", root_.path()};
  void *env_ = nullptr, *err_ = nullptr, *srv_ = nullptr, *svc_ = nullptr, *sess_ = nullptr;
};

TEST_F(ClientTest, HandlesAreChecked) {
  void* h = nullptr;
  // An error handle cannot parent another handle, and a server handle cannot be freed as a
  // session. Both are refused before anything is done.
  EXPECT_EQ(ZPIHandleAlloc(err_, &h, ZPI_HTYPE_ERROR, 0, nullptr), ZPI_INVALID_HANDLE);
  EXPECT_EQ(ZPIHandleFree(srv_, ZPI_HTYPE_SESSION), ZPI_INVALID_HANDLE);
  // Detaching or beginning a session before any attach fails with a message in the error handle,
  // not with an invalid-handle code.
  EXPECT_EQ(ZPIServerDetach(srv_, err_, 0), ZPI_ERROR);
  EXPECT_EQ(Error(), "ZPI-21001: not attached\n");
  EXPECT_EQ(ZPISessionBegin(svc_, err_, sess_, ZPI_CRED_RDBMS, 0), ZPI_ERROR);
  EXPECT_EQ(Error(), "ZPI-21001: not attached\n");
  EXPECT_EQ(ZPIEnvCreate(&h, 1, nullptr, nullptr, nullptr, nullptr, 0, nullptr), ZPI_ERROR);
  ASSERT_EQ(ZPIHandleAlloc(env_, &h, ZPI_HTYPE_STMT, 0, nullptr), ZPI_SUCCESS);
  EXPECT_EQ(ZPIStmtPrepare(h, err_, "select 1 from dual", 18, 1, 0), ZPI_ERROR);
  EXPECT_EQ(Error(), "DRX-31010: statement not recognised by this server\n");
  EXPECT_EQ(ZPIHandleFree(h, ZPI_HTYPE_STMT), ZPI_SUCCESS);
  // A second free of the same statement handle is recognised and refused.
  EXPECT_EQ(ZPIHandleFree(h, ZPI_HTYPE_STMT), ZPI_INVALID_HANDLE);  // freed already
}

// The session handle keeps the credentials it was given: ending the
// session and beginning it again logs on with them once more.
TEST_F(ClientTest, ASessionHandleCanBeginAgain) {
  Logon();
  ASSERT_EQ(ZPISessionEnd(svc_, err_, sess_, 0), ZPI_SUCCESS) << Error();
  EXPECT_EQ(ZPISessionBegin(svc_, err_, sess_, ZPI_CRED_RDBMS, ZPI_MODE_SYSDBA), ZPI_SUCCESS) << Error();
  // Both begins are recorded, and the second one carries the credentials set before the first.
  std::vector<std::string> begins = root_.Events("session-begin");
  ASSERT_EQ(begins.size(), 2u);
  EXPECT_TRUE(Has(begins[1], {"user=\"sys\"", "mode=sysdba", "result=ok"})) << begins[1];
}

TEST_F(ClientTest, BindsAreReadAtExecute) {
  Logon(ZPI_MODE_DEFAULT);
  void* st = nullptr;
  ASSERT_EQ(ZPIHandleAlloc(env_, &st, ZPI_HTYPE_STMT, 0, nullptr), ZPI_SUCCESS);
  ASSERT_EQ(ZPIStmtPrepare(st, err_, kBlock, 80, 1, 0), ZPI_SUCCESS) << Error();
  char mesg[64], name[32] = "first.qsp", content[2 * 10], replace[2] = "0", is_error[2];
  sb2 mesg_ind = 0, is_error_ind = 0, ind[2] = {0, 0};
  ub2 alen[2] = {3, 2}, rcode[2];
  ub4 cur = 2;
  // content holds two 10-byte elements, and alen takes 3 bytes of the first and 2 of the second.
  // So the bytes "abc-------" and "de" give "abc" and "de", and the stored page is "abcde".
  memcpy(content, "abc-------de", 12);
  void* b = nullptr;
  // A placeholder that the block does not contain is refused at bind time.
  EXPECT_EQ(ZPIBindByName(st, &b, err_, ":nope", -1, name, 32, 5, nullptr, nullptr, nullptr, 0, nullptr, 0), ZPI_ERROR);
  EXPECT_EQ(Error(), "ZPI-21004: placeholder 'nope' not found\n");
  // Placeholder names match without regard to case and with or without the leading colon, as
  // ":MESG" and "name" show.
  ASSERT_EQ(ZPIBindByName(st, &b, err_, ":MESG", -1, mesg, sizeof mesg, 5, &mesg_ind, nullptr, nullptr, 0, nullptr, 0), 0);
  ASSERT_EQ(ZPIBindByName(st, &b, err_, "name", -1, name, sizeof name, 5, nullptr, nullptr, nullptr, 0, nullptr, 0), 0);
  ASSERT_EQ(ZPIBindByName(st, &b, err_, ":content", -1, content, 10, 1, ind, alen, rcode, 2, &cur, 0), 0);
  ASSERT_EQ(ZPIBindByName(st, &b, err_, ":replace", -1, replace, 2, 5, nullptr, nullptr, nullptr, 0, nullptr, 0), 0);
  ASSERT_EQ(ZPIBindByName(st, &b, err_, ":is_error", -1, is_error, 2, 5, &is_error_ind, nullptr, nullptr, 0, nullptr, 0), 0);

  // Changed after the bind: the execute sees the new values.
  strcpy(name, "second.qsp");
  ASSERT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_SUCCESS) << Error();
  EXPECT_EQ(mesg_ind, -1);
  EXPECT_EQ(is_error_ind, 0);
  EXPECT_STREQ(is_error, "0");
  EXPECT_EQ(root_.StoredPage("db1", "SECOND"), std::string("abcde"));
  // The execute event shows the two elements, the maximum of 2 given at bind, and the two lengths
  // from alen.
  EXPECT_TRUE(Has(root_.Events("execute").back(), {"name=\"second.qsp\"", "elements=2", "max=2", "lengths=3,2"}));

  // Three current elements exceed the maximum of 2, so the execute is refused before the block
  // runs.
  cur = 3;
  EXPECT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_ERROR);
  EXPECT_EQ(Error(), "ZPI-21005: array element count exceeds maximum\n");
  cur = 2;
  // An element length of 11 is larger than the 10-byte element size given at bind.
  alen[1] = 11;
  EXPECT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_ERROR);
  EXPECT_EQ(Error(), "ZPI-21006: element length exceeds bind size\n");
  // A NULL element is empty; an existing page is refused with a message.
  alen[1] = 2;
  // The NULL second element contributes nothing, so the replaced page holds only "abc".
  ind[1] = -1;
  ASSERT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_SUCCESS);
  EXPECT_STREQ(mesg, "Page SECOND already exists; not replaced.\n");
  EXPECT_STREQ(is_error, "1");
  strcpy(replace, "1");
  ASSERT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_SUCCESS);
  EXPECT_STREQ(mesg, "Page SECOND replaced.\n");
  EXPECT_EQ(root_.StoredPage("db1", "SECOND"), std::string("abc"));
  // Device names never become the stored file.
  strcpy(name, "x\\nul.qsp");
  ASSERT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_SUCCESS);
  EXPECT_STREQ(mesg, "Invalid page name 'x\\nul.qsp'.\n");
  EXPECT_STREQ(is_error, "1");
}

TEST_F(ClientTest, DefinesConvertAndCheck) {
  Logon();
  void* st = nullptr;
  // ZPIStmtPrepare2 opens the statement on the service context. ZPIStmtRelease later closes it,
  // and that statement handle is not freed with ZPIHandleFree.
  ASSERT_EQ(ZPIStmtPrepare2(svc_, &st, err_, kPatchMemory, 122, nullptr, 0, 1, 0), ZPI_SUCCESS) << Error();
  void *b = nullptr, *d = nullptr;
  char name[] = "big";
  ASSERT_EQ(ZPIBindByPos(st, &b, err_, 1, name, 3, 1, nullptr, nullptr, nullptr, 0, nullptr, 0), ZPI_SUCCESS);
  ub4 small = 0;
  ub8 big = 0;
  ASSERT_EQ(ZPIDefineByPos(st, &d, err_, 1, &small, 4, 68, nullptr, nullptr, nullptr, 0), ZPI_SUCCESS);
  // The select has four columns, so position 5 is refused at define time.
  EXPECT_EQ(ZPIDefineByPos(st, &d, err_, 5, &big, 8, 68, nullptr, nullptr, nullptr, 0), ZPI_ERROR);
  EXPECT_EQ(Error(), "ZPI-21007: define position beyond select list\n");
  // The 4-byte define is accepted, but the 2^40 value fails only at execute, when the value
  // arrives.
  EXPECT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_ERROR);
  EXPECT_EQ(Error(), "ZPI-21009: value does not fit define\n");
  // Defining position 1 again replaces the 4-byte define with the 8-byte one.
  ASSERT_EQ(ZPIDefineByPos(st, &d, err_, 1, &big, 8, 68, nullptr, nullptr, nullptr, 0), ZPI_SUCCESS);
  ASSERT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_SUCCESS) << Error();
  EXPECT_EQ(big, 1099511627776ull);
  // The execute already fetched the only row, so the next fetch finds no data.
  EXPECT_EQ(ZPIStmtFetch2(st, err_, 1, ZPI_FETCH_NEXT, 0, 0), ZPI_NO_DATA);
  // No row: the execute fails with 1403.
  strcpy(name, "xyz");
  // A query without a row returns ZPI_NO_DATA with code 1403. from_server in report.cpp reads that
  // code as ZPI_ERR_NO_ROWS, and only in that case tries the file's stored basename.
  EXPECT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_NO_DATA);
  sb4 code = 0;
  char text[ZPI_ERROR_MAXMSG];
  ASSERT_EQ(ZPIErrorGet(err_, 1, nullptr, &code, text, sizeof text, ZPI_HTYPE_ERROR), ZPI_SUCCESS);
  EXPECT_EQ(code, 1403);
  EXPECT_STREQ(text, "DRX-01403: query returned no rows\n");
  EXPECT_EQ(ZPIStmtRelease(st, err_, nullptr, 0, 0), ZPI_SUCCESS);

  // A NULL column needs an indicator: this database sets no processes value.
  ASSERT_EQ(ZPIStmtPrepare2(svc_, &st, err_, kProcessCounts, 276, nullptr, 0, 1, 0), ZPI_SUCCESS);
  ub8 counts[3];
  sb2 ind = 0;
  for (ub4 i = 0; i < 2; i++) ZPIDefineByPos(st, &d, err_, i + 1, &counts[i], 8, 68, nullptr, nullptr, nullptr, 0);
  ZPIDefineByPos(st, &d, err_, 3, &counts[2], 8, 68, nullptr, nullptr, nullptr, 0);
  // The third column, the processes parameter, is NULL on this database, so its define without an
  // indicator makes the whole execute fail.
  EXPECT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_ERROR);
  EXPECT_EQ(Error(), "ZPI-21008: NULL fetched into a define without indicator\n");
  ZPIDefineByPos(st, &d, err_, 3, &counts[2], 8, 68, &ind, nullptr, nullptr, 0);
  EXPECT_EQ(ZPIStmtExecute(svc_, st, err_, 1, 0, nullptr, nullptr, 0), ZPI_SUCCESS) << Error();
  // With an indicator the execute succeeds and marks the NULL with -1.
  EXPECT_EQ(ind, -1);
  ZPIStmtRelease(st, err_, nullptr, 0, 0);
}

TEST_F(ClientTest, FreeingOutOfOrderEndsImplicitly) {
  Logon();
  // Freeing the session handle while logged on ends the session first. Freeing the environment
  // then detaches, each recorded as implicit.
  EXPECT_EQ(ZPIHandleFree(sess_, ZPI_HTYPE_SESSION), ZPI_SUCCESS);
  sess_ = nullptr;
  EXPECT_EQ(ZPIHandleFree(env_, ZPI_HTYPE_ENV), ZPI_SUCCESS);
  env_ = nullptr;
  EXPECT_EQ(root_.EventNames(), (std::vector<std::string>{"attach", "session-begin", "free:session", "session-end",
                                                           "free:environment", "detach"}));
  EXPECT_TRUE(Has(root_.Events("session-end")[0], {"implicit=1"}));
  EXPECT_TRUE(Has(root_.Events("detach")[0], {"implicit=1"}));
}

// True when len bytes at text occur anywhere in this process's committed,
// readable memory other than at text itself.
bool MemoryHoldsElsewhere(const char* text, size_t len) {
  MEMORY_BASIC_INFORMATION info;
  // The scan walks every region from address zero, each start taken as the previous region's end.
  for (const char* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
       at = static_cast<const char*>(info.BaseAddress) + info.RegionSize) {
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    // Only committed, readable regions without a guard flag are searched, since reading a guard
    // page would trip it.
    if (info.State == MEM_COMMIT && (info.Protect & readable) && !(info.Protect & PAGE_GUARD)) {
      const char* begin = static_cast<const char*>(info.BaseAddress);
      const char* end = begin + info.RegionSize;
      // memchr skips to each candidate first byte. The bound p + len <= end keeps memcmp inside
      // the region.
      for (const char* p = begin; (p = static_cast<const char*>(memchr(p, text[0], end - p))) != nullptr &&
                                  p + len <= end;
           p++)
        if (p != text && memcmp(p, text, len) == 0) return true;
    }
    // A region whose end does not lie above the address asked for stops the walk. This happens
    // when the sum wraps at the top of the address space.
    if (static_cast<const char*>(info.BaseAddress) + info.RegionSize <= at) break;
  }
  return false;
}

// Once the server has checked a password, nothing of the salted text it
// hashed is left in the process: neither its own copy nor the hashing's.
// The account's hash is written here as a figure, so that this test does
// not hash the text itself.
TEST_F(ClientTest, ALogonLeavesNoSaltedPasswordBehind) {
  root_.AddDatabase("db9",
                    "packages=dbms_qsp\n[user piper]\nsalt=feedc0de5a17\n"
                    "sha256=20ea7b07ccabb2f78cba7bed7630e420b16d53b7bbc3a43105e758351f504682\nprivileges=\n");
  ASSERT_EQ(ZPIServerAttach(srv_, err_, "db9", 3, 0), ZPI_SUCCESS) << Error();
  ZPIAttrSet(svc_, ZPI_HTYPE_SVCCTX, srv_, 0, ZPI_ATTR_SERVER, err_);
  ZPIAttrSet(sess_, ZPI_HTYPE_SESSION, (void*)"piper", 5, ZPI_ATTR_USERNAME, err_);
  ZPIAttrSet(sess_, ZPI_HTYPE_SESSION, (void*)"Zq7Secret", 9, ZPI_ATTR_PASSWORD, err_);
  ASSERT_EQ(ZPISessionBegin(svc_, err_, sess_, ZPI_CRED_RDBMS, ZPI_MODE_DEFAULT), ZPI_SUCCESS) << Error();
  ZPISessionEnd(svc_, err_, sess_, 0);
  ZPIServerDetach(srv_, err_, 0);
  // The environment is freed before the scan, so that only copies left after the whole logon and
  // its teardown are found.
  ZPIHandleFree(env_, ZPI_HTYPE_ENV);
  env_ = nullptr;
  // The salted text, put together byte by byte so that no constant of the
  // test image holds it whole.
  const char* pieces[] = {"feedc0de5a17", ":", "Zq7Secret"};
  volatile char salted[32] = {};
  size_t n = 0;
  for (const char* piece : pieces)
    for (const char* c = piece; *c; c++) salted[n++] = *c;
  // Only a joined copy matches, because the pieces are separate constants. The copy in salted is
  // passed as the excluded address, so the search can find it but not count it.
  EXPECT_FALSE(MemoryHoldsElsewhere(const_cast<const char*>(salted), n));
}

}  // namespace
