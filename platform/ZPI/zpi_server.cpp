// The in-process server: databases and accounts under the state root,
// the server-page compiler of the dbms_qsp package, and the two
// dictionary queries of the patch report.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

#include "common/handle.h"
#include "common/numbers.h"
#include "common/replacing_file.h"
#include "zpi_server.h"

namespace drxsrv {
namespace {

// Prepare matches statements by exact byte comparison with these texts, so any difference in
// spacing or case makes a statement unrecognised (31010).
const char kCompileBlock[] =
    "begin :mesg := dbms_qsp.compile_page(:name, :content, :replace, :is_error); end;";
const char kProcessCounts[] =
    "select  (select count(unique SPID)     from sys.v$process where pid<>1) current_processes,  "
    "(select count(*)     from sys.v$process where pid<>1 ) current_drx_processes,  "
    "(select to_number(value)     from sys.v$parameter   where name = 'processes') max_drx_processes "
    "from dual";
const char kPatchMemory[] =
    "select thread_size, private_size, shared_size, state from sys.x$ksptch  "
    "where patch_name = :1 and (state = 1 or state = 2)";

// Page size limit used when database.ini gives no readable max_page_bytes.
constexpr uint64_t kDefaultMaxPageBytes = 1048576;

std::string Lower(std::string s) {
  for (auto& c : s) c = (char)tolower((unsigned char)c);
  return s;
}
std::string Upper(std::string s) {
  for (auto& c : s) c = (char)toupper((unsigned char)c);
  return s;
}
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r\n"), b = s.find_last_not_of(" \t\r\n");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Zeroes the bytes before clearing, so secret text such as the salted password does not linger in
// the buffer.
void Wipe(std::string* s) {
  if (s == nullptr || s->empty()) return;
  SecureZeroMemory(&(*s)[0], s->size());
  s->clear();
}

// Reads the whole file into out; false when it cannot be opened or would grow past limit bytes, in
// which case out may already hold part of the file.
bool ReadWhole(const std::string& path, std::string* out, size_t limit = 64u << 20) {
  common::Handle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return false;
  out->clear();
  char buf[65536];
  DWORD got = 0;
  while (ReadFile(h.get(), buf, sizeof buf, &got, nullptr) && got > 0) {
    // Checked before appending, so out never exceeds limit; with the 4096 limit used for
    // default.txt, a 5000-byte file fails.
    if (out->size() + got > limit) return false;
    out->append(buf, got);
  }
  return true;
}

// Connect identifiers and account names never become free paths.
bool ValidIdentifier(const std::string& s) {
  // 1 to 64 characters, the first a letter, digit or '_', the rest also '.' or '-', and no "..":
  // the name is always a single directory name under the root, with no separator or drive colon.
  if (s.empty() || s.size() > 64) return false;
  if (!(isalnum((unsigned char)s[0]) || s[0] == '_')) return false;
  for (char c : s)
    if (!(isalnum((unsigned char)c) || c == '_' || c == '.' || c == '-')) return false;
  return s.find("..") == std::string::npos;
}
// 1 to 30 letters, digits, '_', '$' or '#'.
bool ValidAccountName(const std::string& s) {
  if (s.empty() || s.size() > 30) return false;
  for (char c : s)
    if (!(isalnum((unsigned char)c) || c == '_' || c == '$' || c == '#')) return false;
  return true;
}

// database.ini: [section] lines and key=value lines; names are not case-sensitive.
using Ini = std::map<std::string, std::map<std::string, std::string>>;

// Keys before any [section] go under the empty section name. Section and key names are lowercased,
// values trimmed but keep their case, and a repeated key overwrites the earlier one. Lines
// starting with ';' or '#' and lines without '=' are skipped. Adds to whatever ini already holds.
bool LoadIni(const std::string& path, Ini* ini) {
  std::string text;
  if (!ReadWhole(path, &text, 1u << 20)) return false;
  std::string section;
  size_t pos = 0;
  // "<=" lets a last line without a newline still be read; pos then moves past the end and the
  // loop stops.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = Trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[' && line.back() == ']') {
      // The next line creates the section even when it has no keys, so a bare "[external name]"
      // header is enough for Logon's find to succeed.
      section = Lower(Trim(line.substr(1, line.size() - 2)));
      (*ini)[section];
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    (*ini)[section][Lower(Trim(line.substr(0, eq)))] = Trim(line.substr(eq + 1));
  }
  return true;
}

// Returns empty for a missing section or key, so an absent setting and an empty one read the same.
std::string Get(const Ini& ini, const std::string& section, const std::string& key) {
  auto s = ini.find(section);
  if (s == ini.end()) return std::string();
  auto k = s->second.find(key);
  return k == s->second.end() ? std::string() : k->second;
}

// Splits on commas into a set of trimmed, lowercased items, dropping empty ones; "SYSDBA,
// catalog,," gives {catalog, sysdba}.
std::set<std::string> List(const std::string& csv) {
  std::set<std::string> out;
  size_t pos = 0;
  while (pos <= csv.size()) {
    size_t end = csv.find(',', pos);
    if (end == std::string::npos) end = csv.size();
    std::string item = Lower(Trim(csv.substr(pos, end - pos)));
    if (!item.empty()) out.insert(item);
    pos = end + 1;
  }
  return out;
}

bool LoadDatabase(const Connection& c, Ini* ini) { return LoadIni(c.dbdir + "\\database.ini", ini); }

// For equal lengths every byte is compared without stopping early, so the time taken does not
// depend on where the strings first differ; only the length check returns early.
bool ConstantTimeEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); i++) d |= (unsigned char)(a[i] ^ b[i]);
  return d == 0;
}

std::string OsUser() {
  char name[257];
  DWORD n = sizeof name;
  // GetUserNameA counts the terminating NUL in n, hence n - 1 below.
  if (!GetUserNameA(name, &n) || n == 0) return std::string();
  return std::string(name, n - 1);
}

const char* ModeName(uint32_t mode) {
  // Mode 2 is sysdba and 4 sysoper, the same values Logon checks grants against.
  return mode == 2 ? "sysdba" : mode == 4 ? "sysoper" : mode == 0 ? "default" : "unknown";
}

// ------------------------------------------------------------ pages
// The page key: the name's last component without its extension, in
// capitals; a letter, then letters, digits, '_', '$' or '#', 30 at most.
bool PageKey(const std::string& name, std::string* key) {
  // The last '\\', '/' or ':' ends the directory part; "web/index.qsp" gives "INDEX", while
  // "home.page.qsp" gives "HOME.PAGE", which the character check then refuses.
  size_t cut = name.find_last_of("\\/:");
  std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
  size_t dot = base.find_last_of('.');
  if (dot != std::string::npos) base = base.substr(0, dot);
  base = Upper(base);
  if (base.empty() || base.size() > 30 || !isalpha((unsigned char)base[0])) return false;
  for (char c : base)
    if (!(isupper((unsigned char)c) || isdigit((unsigned char)c) || c == '_' || c == '$' || c == '#')) return false;
  // The key names the stored file: device names are not page names here.
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL"};
  // Windows reserves these names in every directory, whatever the extension, so "nul.qsp" would
  // not be an ordinary file; COM0 to COM9 and LPT0 to LPT9 are refused below for the same reason.
  for (const char* d : kDevices)
    if (base == d) return false;
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && isdigit((unsigned char)base[3]))
    return false;
  *key = base;
  return true;
}

// offset is the byte position in the page source where the problem is reported; LineColumn turns
// it into line and column.
struct CompileError {
  size_t offset = 0;
  std::string problem;
};

// Every "<%" closes with "%>" ("--%>" for a comment); directives are page,
// parameter or include; no NUL byte anywhere.
bool CheckPage(const std::string& src, CompileError* err) {
  // The NUL is located once; each round reports it when it lies before the next tag or inside the
  // tag being checked, so the error given is always the first problem in page order.
  size_t nul = src.find('\0');
  size_t pos = 0;
  for (;;) {
    size_t open = src.find("<%", pos);
    if (nul != std::string::npos && (open == std::string::npos || nul < open)) {
      *err = {nul, "page contains a NUL byte"};
      return false;
    }
    if (open == std::string::npos) return true;
    size_t body = open + 2;
    size_t close;
    // For "<%--" the search starts after the dashes, so "<%--%>" is not closed by its own opening;
    // close is moved to the "%>" of "--%>" so that pos = close + 2 works for both tag forms.
    if (src.compare(body, 2, "--") == 0) {
      close = src.find("--%>", body + 2);
      if (close != std::string::npos) close += 2;
    } else {
      close = src.find("%>", body);
      // A directive "<%@word ...%>" must name page, parameter or include in any case; the word
      // ends at whitespace, '%' or the tag's close, so "<%@Page%>" reads "Page", and an empty
      // word, as in "<%@ %>", is refused too.
      if (src.compare(body, 1, "@") == 0 && close != std::string::npos) {
        size_t w = src.find_first_not_of(" \t\r\n", body + 1);
        size_t we = w == std::string::npos ? close : src.find_first_of(" \t\r\n%", w);
        std::string word = w == std::string::npos || w >= close ? std::string() : src.substr(w, std::min(we, close) - w);
        std::string lw = Lower(word);
        if (lw != "page" && lw != "parameter" && lw != "include") {
          *err = {open, "unknown directive '" + word + "'"};
          return false;
        }
      }
    }
    if (close == std::string::npos) {
      *err = {open, "unterminated tag"};
      return false;
    }
    if (nul != std::string::npos && nul < close) {
      *err = {nul, "page contains a NUL byte"};
      return false;
    }
    // Scanning resumes after "%>", so a "<%" inside a tag's body is never taken as a new tag.
    pos = close + 2;
  }
}

void LineColumn(const std::string& src, size_t offset, size_t* line, size_t* col) {
  *line = 1;
  *col = 1;
  for (size_t i = 0; i < offset && i < src.size(); i++) {
    if (src[i] == '\n') { ++*line; *col = 1; } else { ++*col; }
  }
}

// Holds <db>\lock for the time a page is written.
class DatabaseLock {
 public:
  // Opens or creates <db>\lock and waits until an exclusive lock on its first byte is granted;
  // held() is false when the file cannot be opened or the lock fails. The lock is released when
  // the object goes out of scope.
  explicit DatabaseLock(const std::string& dbdir) {
    h_.reset(CreateFileA((dbdir + "\\lock").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h_.valid()) {
      memset(&ov_, 0, sizeof ov_);
      locked_ = LockFileEx(h_.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &ov_) != 0;
    }
  }
  ~DatabaseLock() {
    if (locked_) UnlockFileEx(h_.get(), 0, 1, 0, &ov_);
  }
  bool held() const { return locked_; }

 private:
  common::Handle h_;
  // The same OVERLAPPED, with its zero offset, is passed to UnlockFileEx to release the range that
  // was locked.
  OVERLAPPED ov_;
  bool locked_ = false;
};

// CreateDirectoryA fails for a directory that already exists, so its result is ignored and only
// the file write decides success.
bool StorePage(const std::string& dir, const std::string& key, const std::string& src) {
  CreateDirectoryA(dir.c_str(), nullptr);
  return common::ReplaceFileWith(dir + "\\" + key + ".qsp", "server", src.data(), src.size());
}

// Summarises element lengths for the journal as runs of equal size and nullness; sizes 10, 10, 10,
// then a NULL element, then 4 give "10*3,null,4".
std::string RunLengths(const std::vector<Element>& content) {
  std::string out;
  size_t i = 0;
  while (i < content.size()) {
    size_t j = i;
    while (j < content.size() && content[j].null == content[i].null && content[j].bytes.size() == content[i].bytes.size())
      j++;
    if (!out.empty()) out += ',';
    out += content[i].null ? std::string("null") : std::to_string(content[i].bytes.size());
    if (j - i > 1) out += "*" + std::to_string(j - i);
    i = j;
  }
  return out;
}

// ------------------------------------------------------------ tables
std::vector<std::vector<std::string>> LoadCsv(const std::string& path) {
  std::vector<std::vector<std::string>> rows;
  std::string text;
  if (!ReadWhole(path, &text, 16u << 20)) return rows;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    size_t c = 0;
    for (;;) {
      size_t comma = line.find(',', c);
      cells.push_back(line.substr(c, comma == std::string::npos ? std::string::npos : comma - c));
      if (comma == std::string::npos) break;
      c = comma + 1;
    }
    rows.push_back(cells);
  }
  return rows;
}

bool ParseNumber(const std::string& s, uint64_t* v) {
  std::string t = Trim(s);
  // Trimmed text over 20 characters is refused before parsing, 20 being the number of digits in
  // UINT64_MAX. On any failure *v keeps its old value.
  if (t.size() > 20) return false;
  // A number past 64 bits is no number: the field reads as NULL.
  common::DecimalResult r = common::ParseDecimal(t, UINT64_MAX);
  if (!r.ok()) return false;
  *v = r.value;
  return true;
}

// Text that ParseNumber refuses gives a NULL cell.
Cell NumberCell(const std::string& s) {
  Cell c;
  c.null = !ParseNumber(s, &c.value);
  return c;
}

// Strips trailing spaces only, not tabs, for the blank-padded comparison of patch names.
std::string RTrimBlanks(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

// ------------------------------------------------------------ sessions
Outcome Attach(const std::string& connect, Connection* out) {
  std::string root = StateRoot();
  Outcome o;
  std::string db = connect;
  JournalLine line("attach");
  if (root.empty()) {
    o = ClientError(21013, "no server configured (DRXCLIENT_SERVER_DIR is not set)");
  } else {
    if (db.empty()) {
      std::string def;
      if (ReadWhole(root + "\\default.txt", &def, 4096)) db = Trim(def);
    }
    Ini ini;
    // ValidIdentifier runs before the path is built, so the name can only ever select a directory
    // directly under the root.
    if (!ValidIdentifier(db) || !LoadIni(root + "\\" + db + "\\database.ini", &ini)) {
      o = ServerError(31001, "cannot resolve connect identifier '" + (db.empty() ? connect : db) + "'");
    } else if (Lower(Get(ini, "database", "status")) == "down") {
      o = ServerError(31002, "database '" + db + "' is not available");
    } else {
      out->db = db;
      out->dbdir = root + "\\" + db;
    }
  }
  if (o.rc == 0) line.Add("db", db); else line.Text("connect", connect);
  line.Result(o).Write();
  return o;
}

void Detach(const Connection& c, bool implicit) {
  JournalLine("detach").Add("db", c.db).Num("implicit", implicit ? 1 : 0).Write();
}

// credentials 1 checks user and password against database.ini, 2 takes the OS user as an external
// account, and any other value fails as a bad password. out is filled on success and on the rc 1
// expiry warning, and left untouched on error; a session-begin line is journaled in every case.
Outcome Logon(const Connection& c, uint32_t credentials, uint32_t mode, const std::string& user,
              const std::string& password, const std::string& edition, Login* out) {
  Outcome o;
  Ini ini;
  std::string account;  // the [section] that holds the grants
  std::string shown = credentials == 2 ? "/" : user;
  bool external = credentials == 2;
  if (!LoadDatabase(c, &ini)) {
    o = ServerError(31002, "database '" + c.db + "' is not available");
  } else if (credentials == 2) {
    std::string os = OsUser();
    // The section is "external " plus the lowercased OS user name; its presence alone
    // authenticates.
    account = "external " + Lower(os);
    if (os.empty() || ini.find(account) == ini.end())
      o = ServerError(31009, "external authentication failed for OS user '" + os + "'");
    else
      shown = os;
  } else if (credentials != 1) {
    o = ServerError(31004, "invalid user name or password");
  } else {
    account = "user " + Lower(user);
    // The stored sha256 is the hex hash of salt, ':' and password; salt "ab" with password "pw"
    // hashes the text "ab:pw".
    std::string salt = Get(ini, account, "salt"), want = Get(ini, account, "sha256");
    std::string got;
    // Invalid names, unknown accounts and accounts without a salt leave got empty, which fails
    // with the same message as a wrong password.
    if (ValidAccountName(user) && ini.count(account) && !salt.empty()) {
      std::string material = salt + ":" + password;
      got = Sha256Hex(material);
      Wipe(&material);
    }
    // Lowering want accepts stored hex in either case, since Sha256Hex always produces lowercase.
    if (got.empty() || !ConstantTimeEqual(Lower(want), got))
      o = ServerError(31004, "invalid user name or password");
    else if (Lower(Get(ini, account, "locked")) == "yes")
      o = ServerError(31006, "account is locked");
  }
  std::set<std::string> grants = o.rc == 0 ? List(Get(ini, account, "privileges")) : std::set<std::string>();
  // Only modes 0, 2 and 4 exist; 2 also needs the sysdba grant and 4 the sysoper grant, checked on
  // the next line.
  if (o.rc == 0 && mode != 0 && mode != 2 && mode != 4) o = ServerError(31005, "insufficient privileges for the requested session mode");
  if (o.rc == 0 && ((mode == 2 && !grants.count("sysdba")) || (mode == 4 && !grants.count("sysoper"))))
    o = ServerError(31005, "insufficient privileges for the requested session mode");
  if (o.rc == 0 && !edition.empty()) {
    std::set<std::string> editions = List(Get(ini, "database", "editions"));
    if (!editions.count(Lower(edition))) o = ServerError(31008, "edition '" + edition + "' does not exist");
  }
  // An expiring password still logs on: rc 1 marks success with a warning, so out is filled below.
  // External logons never get this warning.
  if (o.rc == 0 && !external && Lower(Get(ini, account, "expiring")) == "yes") {
    o = ServerError(31007, "password will expire within 7 days");
    o.rc = 1;
  }
  if (o.rc != -1) {
    out->user = shown;
    out->mode = mode;
    out->catalog = grants.count("catalog") != 0;
    out->external = external;
  }
  JournalLine("session-begin")
      .Text("user", shown)
      .Add("credentials", external ? "external" : "database")
      .Add("mode", ModeName(mode))
      .Text("edition", edition)
      .Result(o)
      .Write();
  return o;
}

void Logoff(const Connection& c, const Login& l, bool implicit) {
  JournalLine("session-end").Text("user", l.user).Num("implicit", implicit ? 1 : 0).Write();
}

// ------------------------------------------------------------ statements
Outcome Prepare(const char* text, uint32_t len, Kind* kind) {
  // A null text is taken as empty, and len is then ignored except in the journal.
  std::string t(text ? text : "", text ? len : 0);
  *kind = Kind::kNone;
  if (t == kCompileBlock) *kind = Kind::kCompilePage;
  else if (t == kProcessCounts) *kind = Kind::kProcessCounts;
  else if (t == kPatchMemory) *kind = Kind::kPatchMemory;
  Outcome o = *kind == Kind::kNone ? ServerError(31010, "statement not recognised by this server") : Outcome::Ok();
  // Only the first 512 bytes of the text are journaled; length records the full size.
  JournalLine("prepare").Num("length", len).Text("text", t.substr(0, 512)).Result(o).Write();
  return o;
}

// Only compile_page needs dbms_qsp in the database's packages list; every other kind passes. An
// unreadable database.ini counts as not installed.
Outcome CheckPackage(const Connection& c, Kind kind) {
  if (kind != Kind::kCompilePage) return Outcome::Ok();
  Ini ini;
  if (LoadDatabase(c, &ini) && List(Get(ini, "database", "packages")).count("dbms_qsp")) return Outcome::Ok();
  return ServerError(31011, "package DBMS_QSP is not installed");
}

// The execute line is journaled before any page work, carrying the content hash only when the
// package and size checks passed. Only a missing package or oversize content returns an error,
// leaving out untouched; a bad name, a compile error or a failed store returns Ok with the message
// and is_error "1" in out.
Outcome CompilePage(const Connection& c, const PageRequest& req, PageResult* out) {
  Outcome o = CheckPackage(c, Kind::kCompilePage);
  std::string src;
  size_t bytes = 0;
  // The size counts the bytes of every element, NULL ones included, before any are joined.
  for (const auto& e : req.content) bytes += e.bytes.size();
  Ini ini;
  uint64_t max_bytes = kDefaultMaxPageBytes;
  // A missing or unparsable max_page_bytes keeps the default, because ParseNumber writes only on
  // success; "2048" caps pages at 2048 bytes.
  if (o.rc == 0 && LoadDatabase(c, &ini)) ParseNumber(Get(ini, "database", "max_page_bytes"), &max_bytes);
  if (o.rc == 0 && bytes > max_bytes) o = ServerError(31013, "page content too large");
  if (o.rc == 0) {
    src.reserve(bytes);
    for (const auto& e : req.content) src += e.bytes;
  }
  JournalLine exec("execute");
  exec.Add("statement", "compile_page").Num("iterations", 1);
  if (req.name_null) exec.Add("name", "NULL"); else exec.Text("name", req.name);
  exec.Text("replace", req.replace)
      .Num("elements", req.content.size())
      .Num("max", req.max_elements)
      .Add("lengths", RunLengths(req.content))
      .Num("bytes", bytes);
  if (o.rc == 0) exec.Add("sha256", Sha256Hex(src));
  exec.Result(o).Write();
  if (o.rc != 0) return o;

  std::string key, outcome;
  *out = PageResult();
  auto say = [&](const std::string& mesg, const char* is_error) {
    out->mesg_null = false;
    out->mesg = mesg;
    out->is_error_null = is_error == nullptr;
    out->is_error = is_error ? is_error : "";
  };
  CompileError ce;
  if (req.name_null || !PageKey(req.name, &key)) {
    say("Invalid page name '" + req.name + "'.\n", "1");
    outcome = "invalid-name";
  } else if (!CheckPage(src, &ce)) {
    size_t line, col;
    LineColumn(src, ce.offset, &line, &col);
    say("Page " + key + ": line " + std::to_string(line) + ", column " + std::to_string(col) + ": " + ce.problem + "\n", "1");
    outcome = "compile-error";
  } else {
    std::string dir = c.dbdir + "\\pages";
    // The lock is taken before the existence check, so the check and the store act as one step for
    // every writer that takes the same lock.
    DatabaseLock lock(c.dbdir);
    DWORD attrs = GetFileAttributesA((dir + "\\" + key + ".qsp").c_str());
    bool exists = attrs != INVALID_FILE_ATTRIBUTES;
    if (!lock.held()) {
      say("Page " + key + " could not be stored.\n", "1");
      outcome = "store-failed";
    } else if (exists && req.replace != "1") {
      say("Page " + key + " already exists; not replaced.\n", "1");
      outcome = "exists";
    } else if (!StorePage(dir, key, src)) {
      say("Page " + key + " could not be stored.\n", "1");
      outcome = "store-failed";
    } else if (src.empty()) {
      say("Page " + key + (exists ? " replaced" : " created") + " with no content.\n", nullptr);
      outcome = exists ? "replaced-empty" : "created-empty";
    } else if (exists) {
      say("Page " + key + " replaced.\n", "0");
      outcome = "replaced";
    } else {
      out->mesg_null = true;
      out->is_error_null = false;
      out->is_error = "0";
      outcome = "created";
    }
  }
  JournalLine line("compile");
  line.Add("page", key.empty() ? "-" : key).Add("outcome", outcome);
  if (out->is_error_null) line.Add("is_error", "NULL"); else line.Text("is_error", out->is_error);
  if (out->mesg_null) line.Add("mesg", "NULL"); else line.Text("mesg", out->mesg);
  line.Write();
  return o;
}

// Answers the two dictionary queries from CSV files in the database directory; a privilege failure
// returns an error with no rows.
Outcome Query(const Connection& c, const Login& l, Kind kind, uint32_t iterations, const std::string* bind1,
              uint16_t bind1_type, std::vector<Row>* rows) {
  Outcome o;
  rows->clear();
  JournalLine line("execute");
  line.Add("statement", kind == Kind::kProcessCounts ? "process_counts" : "patch_memory").Num("iterations", iterations);
  if (kind == Kind::kProcessCounts) {
    // Process counts need a sysdba or sysoper session, or the catalog grant.
    if (l.mode != 2 && l.mode != 4 && !l.catalog) {
      o = ServerError(31012, "insufficient privileges to read SYS.V$PROCESS");
    } else {
      std::set<std::string> spids;
      uint64_t count = 0;
      for (const auto& r : LoadCsv(c.dbdir + "\\processes.csv")) {
        uint64_t pid;
        // Rows whose first cell is not a number, or is 1, are skipped as the statement's pid<>1
        // does; the second cell is the SPID, counted once per distinct trimmed value.
        if (r.size() < 2 || !ParseNumber(r[0], &pid) || pid == 1) continue;
        spids.insert(Trim(r[1]));
        count++;
      }
      Ini ini;
      LoadDatabase(c, &ini);
      Row row(3);
      row[0].value = spids.size();
      row[1].value = count;
      // processes comes from database.ini and is NULL when missing, unreadable or not a number.
      row[2] = NumberCell(Get(ini, "database", "processes"));
      rows->push_back(row);
    }
  } else {
    std::string name = bind1 ? *bind1 : std::string();
    line.Add(":1", "(type=" + std::to_string(bind1_type) + ",length=" + std::to_string(name.size()) + ")" +
                       QuoteText(name));
    // Only a sysdba session may read patch memory; the catalog grant does not suffice.
    if (l.mode != 2) {
      o = ServerError(31012, "insufficient privileges to read SYS.X$KSPTCH");
    } else {
      for (const auto& r : LoadCsv(c.dbdir + "\\patches.csv")) {
        uint64_t state;
        // patches.csv columns are name, state, thread, private and shared sizes. Kept rows have
        // state 1 or 2, as the statement filters, and a name equal to the bind once trailing
        // spaces are removed from both; each is returned in select order: thread, private, shared,
        // state.
        if (r.size() < 5 || !ParseNumber(r[1], &state) || (state != 1 && state != 2)) continue;
        if (RTrimBlanks(r[0]) != RTrimBlanks(name)) continue;
        rows->push_back(Row{NumberCell(r[2]), NumberCell(r[3]), NumberCell(r[4]), NumberCell(r[1])});
      }
    }
  }
  // The row count is journaled only on success.
  if (o.rc == 0) line.Num("rows", rows->size());
  line.Result(o).Write();
  return o;
}

}  // namespace drxsrv
