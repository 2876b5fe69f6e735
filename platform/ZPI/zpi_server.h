// The server behind the client call interface, in process. Its state
// (databases, accounts, pages, the tables the queries read) lives in the
// directory that DRXCLIENT_SERVER_DIR names; every request and outcome
// is written to <root>\journal.log, never a password or page bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drxtypes.h"

namespace drxsrv {

// An outcome: rc is 0, 1 (success with information) or -1, with the
// server's error code and text (ending in a line end) when not 0.
struct Outcome {
  int rc = 0;
  int32_t code = 0;
  std::string text;
  static Outcome Ok() { return Outcome(); }
  static Outcome Fail(int32_t code, std::string text) { return Outcome{-1, code, std::move(text)}; }
};

// "DRX-31004: invalid user name or password\n" and the client's own
// "ZPI-21001: ..." texts.
Outcome ServerError(int32_t code, const std::string& what);
Outcome ClientError(int32_t code, const std::string& what);

// The state root: DRXCLIENT_SERVER_DIR as a full path, without a
// trailing separator; empty when the variable is unset, empty or too long.
std::string StateRoot();

// ------------------------------------------------------------ journal
// Fields are appended as TAB-separated key=value pairs.
class JournalLine {
 public:
  explicit JournalLine(const char* event);
  JournalLine& Add(const std::string& key, const std::string& value);
  JournalLine& Text(const std::string& key, const std::string& text);  // "..." with C escapes
  JournalLine& Num(const std::string& key, uint64_t n);
  JournalLine& Result(const Outcome& o);
  void Write();

 private:
  std::string line_;
};
std::string QuoteText(const std::string& text);
std::string Sha256Hex(const std::string& bytes);  // its own state wiped after use

// ------------------------------------------------------------ sessions
struct Connection {
  std::string db;      // connect identifier as resolved
  std::string dbdir;   // <root>\<db>
};

struct Login {
  std::string user;    // as the account is known ("/" resolved to the OS user)
  uint32_t mode = 0;   // session mode granted
  bool catalog = false;
  bool external = false;
};

Outcome Attach(const std::string& connect, Connection* out);
void Detach(const Connection& c, bool implicit);
// Checks the credentials. The caller's user and password stay as they
// are; the copies made of the password are wiped before it returns.
Outcome Logon(const Connection& c, uint32_t credentials, uint32_t mode, const std::string& user,
              const std::string& password, const std::string& edition, Login* out);
void Logoff(const Connection& c, const Login& l, bool implicit);

// ------------------------------------------------------------ statements
enum class Kind { kNone, kCompilePage, kProcessCounts, kPatchMemory };

// Recognises the fixed texts; the journal records the prepare.
Outcome Prepare(const char* text, uint32_t len, Kind* kind);
// The package a statement needs, checked against a database.
Outcome CheckPackage(const Connection& c, Kind kind);

struct Element {
  bool null = false;
  std::string bytes;
};

struct PageRequest {
  bool name_null = false;
  std::string name;
  std::vector<Element> content;
  uint32_t max_elements = 0;
  std::string replace;
};

struct PageResult {
  bool mesg_null = true;
  std::string mesg;
  bool is_error_null = true;
  std::string is_error;
};

Outcome CompilePage(const Connection& c, const PageRequest& req, PageResult* out);

struct Cell {
  bool null = false;
  uint64_t value = 0;
};
using Row = std::vector<Cell>;

// Runs one of the two queries; bind1 is the patch name of the second.
Outcome Query(const Connection& c, const Login& l, Kind kind, uint32_t iterations, const std::string* bind1,
              uint16_t bind1_type, std::vector<Row>* rows);

}  // namespace drxsrv
