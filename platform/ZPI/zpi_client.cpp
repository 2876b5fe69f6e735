// The client call interface: handles, attributes, error records, bind and
// define descriptors, and the marshalling of values to and from the
// server at execute time.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "standin.h"
#include "zpi.h"
#include "zpi_server.h"

using drxsrv::ClientError;
using drxsrv::Outcome;

namespace {

// Every live handle carries this value in magic; Live rejects any pointer whose magic differs, and
// the Handle destructor sets it to 0.
constexpr ub4 kMagic = 0x5a504948;  // "ZPIH"

struct Env;

// Common base of every handle kind: type holds the ZPI_HTYPE_* value given at allocation, and env
// points to the owning environment (an Env points to itself), which is how Destroy and the lookups
// reach sibling handles.
struct Handle {
  ub4 magic = kMagic;
  ub4 type = 0;
  Env* env = nullptr;
  virtual ~Handle() { magic = 0; }
};

// Holds at most one error record: Fail or Result set has, and Clear resets it at the start of most
// calls, so ZPIErrorGet reports only the latest failure.
struct ErrorRec : Handle {
  bool has = false;
  sb4 code = 0;
  std::string text;
};

// attached is true from a successful ZPIServerAttach until DetachServer runs; conn is handed to
// every server call made through this server.
struct Server : Handle {
  bool attached = false;
  drxsrv::Connection conn;
};

// ZPIAttrSet fills the credential strings and ZPISessionBegin reads them; begun and server are set
// together on logon and cleared together by EndSession. The destructor overwrites the password and
// user bytes before the strings are released.
struct Session : Handle {
  std::string user, password, edition;
  bool begun = false;
  Server* server = nullptr;
  drxsrv::Login login;
  ~Session() override {
    if (!password.empty()) SecureZeroMemory(&password[0], password.size());
    if (!user.empty()) SecureZeroMemory(&user[0], user.size());
  }
};

// Both pointers are set only through ZPIAttrSet; Destroy resets them to null when the referenced
// server or session is freed, which is why ZPIStmtExecute checks session before using it.
struct SvcCtx : Handle {
  Server* server = nullptr;
  Session* session = nullptr;
};

// The caller's buffers for one placeholder: value holds elements of size bytes each, and ind, alen
// and rcode are per-element arrays indexed like value. When cur is set, *cur gives the element
// count at execute time and max bounds it; otherwise one element is read.
struct Bind {
  ub4 pos = 0;
  std::string name;  // lower case, without ':'
  void* value = nullptr;
  sb4 size = 0;
  ub2 type = 0;
  void* ind = nullptr;
  ub2* alen = nullptr;
  ub2* rcode = nullptr;
  ub4 max = 0;
  ub4* cur = nullptr;
};

// Output buffer for one select-list column, pos counting from 1; WriteRow stores the column's
// unsigned integer in size bytes of value and sets ind and rlen when given.
struct Define {
  ub4 pos = 0;
  void* value = nullptr;
  sb4 size = 0;
  ub2 type = 0;
  void* ind = nullptr;
  ub2* rlen = nullptr;
};

// A new statement has kind kNone until a prepare succeeds; rows holds the whole result set from
// the server, and next_row indexes the next row a fetch copies out.
struct Stmt : Handle {
  drxsrv::Kind kind = drxsrv::Kind::kNone;
  std::vector<std::unique_ptr<Bind>> binds;
  std::vector<std::unique_ptr<Define>> defines;
  std::vector<drxsrv::Row> rows;
  size_t next_row = 0;
  bool executed = false;
};

struct LangEnv {
  ub4 magic = 0x4c414e47;
  int multibyte = 0;
};

// children lists the handles allocated under this environment, in allocation order; Destroy
// removes each one, and freeing the environment destroys them by type.
struct Env : Handle {
  ub4 mode = 0;
  LangEnv lang;
  std::vector<Handle*> children;  // in allocation order
};

// One recursive lock guards g_live and every handle; each exported call holds it for its whole
// duration.
std::recursive_mutex g_lock;
// Handles allocated and not yet freed; Live looks a pointer up here before reading any of its
// fields.
std::set<Handle*> g_live;

// Returns h as T only when it is registered in g_live, still carries kMagic and has exactly the
// requested type; otherwise null, which callers turn into ZPI_INVALID_HANDLE.
template <class T>
T* Live(const void* h, ub4 type) {
  Handle* p = static_cast<Handle*>(const_cast<void*>(h));
  if (p == nullptr || g_live.find(p) == g_live.end() || p->magic != kMagic || p->type != type) return nullptr;
  return static_cast<T*>(p);
}

ErrorRec* ErrOf(void* errhp) { return Live<ErrorRec>(errhp, ZPI_HTYPE_ERROR); }

// Records the outcome's code and text on e when e is given, and returns its rc, or ZPI_ERROR when
// rc is 0, so a failure is never reported as success.
sword Fail(ErrorRec* e, const Outcome& o) {
  if (e) {
    e->has = true;
    e->code = o.code;
    e->text = o.text;
  }
  return o.rc == 0 ? ZPI_ERROR : o.rc;
}

// Unlike Fail, an rc of 0 returns ZPI_SUCCESS without touching e; any other rc is recorded and
// returned unchanged.
sword Result(ErrorRec* e, const Outcome& o) {
  if (o.rc == 0) return ZPI_SUCCESS;
  if (e) {
    e->has = true;
    e->code = o.code;
    e->text = o.text;
  }
  return o.rc;
}

void Clear(ErrorRec* e) {
  if (e) e->has = false;
}

void EndSession(Session* s, bool implicit) {
  // A session that was never begun, or has already ended, is left alone, so repeated calls are
  // harmless.
  if (!s->begun) return;
  // With the server reference already cleared, the logoff is sent on a default-constructed
  // Connection.
  drxsrv::Logoff(s->server ? s->server->conn : drxsrv::Connection(), s->login, implicit);
  s->begun = false;
  s->server = nullptr;
}

void DetachServer(Server* srv, bool implicit) {
  // Returning early keeps a second detach from reaching the server.
  if (!srv->attached) return;
  // Sessions still open on the server end with it.
  for (Handle* h : srv->env->children)
    if (h->type == ZPI_HTYPE_SESSION && static_cast<Session*>(h)->server == srv) EndSession(static_cast<Session*>(h), true);
  drxsrv::Detach(srv->conn, implicit);
  srv->attached = false;
}

// Ends a session or detaches a server first, then removes the handle from its environment's
// children and clears every service-context and session pointer to it. The env != h test skips
// this bookkeeping for an Env, whose children ZPIHandleFree destroys itself.
void Destroy(Handle* h) {
  if (h->type == ZPI_HTYPE_SESSION) EndSession(static_cast<Session*>(h), true);
  if (h->type == ZPI_HTYPE_SERVER) DetachServer(static_cast<Server*>(h), true);
  Env* env = h->env;
  if (env && env != h) {
    auto& ch = env->children;
    ch.erase(std::remove(ch.begin(), ch.end(), h), ch.end());
    for (Handle* o : ch) {  // forget references to the handle
      if (o->type == ZPI_HTYPE_SVCCTX) {
        SvcCtx* s = static_cast<SvcCtx*>(o);
        if (s->server == h) s->server = nullptr;
        if (s->session == h) s->session = nullptr;
      }
      if (o->type == ZPI_HTYPE_SESSION && static_cast<Session*>(o)->server == h) static_cast<Session*>(o)->server = nullptr;
    }
  }
  g_live.erase(h);
  delete h;
}

// The first error handle of the environment, for failures of calls that
// take none.
ErrorRec* EnvError(Env* env) {
  for (Handle* h : env->children)
    if (h->type == ZPI_HTYPE_ERROR) return static_cast<ErrorRec*>(h);
  return nullptr;
}

// A negative len means name is nul-terminated. Example: ":Content" with len -1 becomes "content",
// which matches the spelling in kBlockPlaceholders.
std::string NormalName(const char* name, sb4 len) {
  std::string n = len < 0 ? std::string(name) : std::string(name, (size_t)len);
  if (!n.empty() && n[0] == ':') n.erase(0, 1);
  for (auto& c : n) c = (char)tolower((unsigned char)c);
  return n;
}

// Counts begun sessions and leaves *only at the last one counted, so *only names the single open
// session exactly when the result is 1.
int EnvSessionCount(Env* env, Session** only) {
  int n = 0;
  for (Handle* h : env->children)
    if (h->type == ZPI_HTYPE_SESSION && static_cast<Session*>(h)->begun) {
      n++;
      *only = static_cast<Session*>(h);
    }
  return n;
}

// ------------------------------------------------------------ marshalling
// One element of a bind, as the caller's buffers hold it now.
Outcome ReadElement(const Bind& b, ub4 i, drxsrv::Element* out) {
  out->null = false;
  out->bytes.clear();
  // A negative indicator makes element i null, and its value bytes are not read.
  if (b.ind && static_cast<const sb2*>(b.ind)[i] < 0) {
    out->null = true;
    return Outcome::Ok();
  }
  // Element i starts i * size bytes into value; with size 32, element 2 starts at offset 64.
  const char* p = static_cast<const char*>(b.value) + (size_t)i * (size_t)b.size;
  size_t len = (size_t)b.size;
  if (b.alen) {
    len = b.alen[i];
    // alen gives each element's own length, which may not exceed the slot size.
    if (len > (size_t)b.size) return ClientError(21006, "element length exceeds bind size");
  }
  // For ZPI_TYPE_STR the text ends at the first nul within len; ZPI_TYPE_CHR keeps all len bytes.
  if (b.type == ZPI_TYPE_STR) {
    const void* nul = memchr(p, 0, len);
    if (nul) len = (size_t)(static_cast<const char*>(nul) - p);
  } else if (b.type != ZPI_TYPE_CHR) {
    return ClientError(21010, "unsupported data type");
  }
  out->bytes.assign(p, len);
  return Outcome::Ok();
}

Outcome ReadBind(const Bind& b, std::vector<drxsrv::Element>* elements) {
  // Without cur, exactly one element is read and max is not consulted.
  ub4 count = 1;
  if (b.cur) {
    count = *b.cur;
    if (count > b.max) return ClientError(21005, "array element count exceeds maximum");
  }
  // A bind with no value buffer passes only when it carries zero elements, or one element whose
  // indicator marks it null.
  if (b.value == nullptr && count > 0 && !(b.ind && count == 1 && static_cast<const sb2*>(b.ind)[0] < 0))
    return ClientError(21012, "not all variables bound");
  elements->assign(count, drxsrv::Element());
  for (ub4 i = 0; i < count; i++) {
    Outcome o = ReadElement(b, i, &(*elements)[i]);
    if (o.rc != 0) return o;
  }
  return Outcome::Ok();
}

// Writes a text result into a type-5 (or type-1) output bind.
void WriteText(const Bind& b, bool null, const std::string& text) {
  // Only element 0 of the output bind is written.
  if (b.ind) static_cast<sb2*>(b.ind)[0] = null ? -1 : 0;
  if (b.value == nullptr || b.size <= 0) return;
  char* dst = static_cast<char*>(b.value);
  // A STR bind keeps one byte for the terminating nul. Example: size 10 and a 15-byte text copy 9
  // bytes, put the nul at dst[9], set alen to 9, rcode to 1406 and the indicator to 15.
  size_t room = b.type == ZPI_TYPE_STR ? (size_t)b.size - 1 : (size_t)b.size;
  size_t n = null ? 0 : std::min(room, text.size());
  memcpy(dst, text.data(), n);
  if (b.type == ZPI_TYPE_STR) dst[n] = 0;
  if (b.alen) b.alen[0] = (ub2)n;
  if (b.rcode) b.rcode[0] = (!null && n < text.size()) ? 1406 : 0;
  // After truncation the indicator holds the full text length, capped at 32767 so it fits an sb2.
  if (b.ind && !null && n < text.size()) static_cast<sb2*>(b.ind)[0] = (sb2)std::min<size_t>(text.size(), 32767);
}

Outcome WriteRow(Stmt* st, const drxsrv::Row& row) {
  for (const auto& d : st->defines) {
    // Each define is checked against this row's width, so a define beyond the row fails the whole
    // fetch.
    if (d->pos == 0 || d->pos > row.size()) return ClientError(21007, "define position beyond select list");
    const drxsrv::Cell& cell = row[d->pos - 1];
    if (cell.null) {
      if (d->ind == nullptr) return ClientError(21008, "NULL fetched into a define without indicator");
      static_cast<sb2*>(d->ind)[0] = -1;
      continue;
    }
    if (d->type != ZPI_TYPE_UIN || !(d->size == 1 || d->size == 2 || d->size == 4 || d->size == 8))
      return ClientError(21010, "unsupported data type");
    // Rejects values with bits above the define's width; 300 into a 1-byte define gives 300 >> 8 =
    // 1, so error 21009.
    if (d->size < 8 && cell.value >> (8 * d->size)) return ClientError(21009, "value does not fit define");
    unsigned char bytes[8];
    // Bytes are laid out least significant first whatever the host order, and the first size of
    // them are copied, so a 2-byte define of 0x1234 receives 0x34 then 0x12.
    for (int i = 0; i < 8; i++) bytes[i] = (unsigned char)(cell.value >> (8 * i));
    memcpy(d->value, bytes, (size_t)d->size);
    if (d->ind) static_cast<sb2*>(d->ind)[0] = 0;
    if (d->rlen) d->rlen[0] = (ub2)d->size;
  }
  return Outcome::Ok();
}

// Positional binds also carry a placeholder name (see ZPIBindByPos), so lookup by name finds them
// too.
Bind* FindBind(Stmt* st, const char* name) {
  for (auto& b : st->binds)
    if (b->name == name) return b.get();
  return nullptr;
}

// All five placeholders must be bound. name and replace contribute only their first element,
// content is sent as the whole array, and max_elements is the bind's declared maximum, or 1 for a
// non-array bind. mesg and is_error are written only after CompilePage succeeds.
Outcome ExecuteCompile(Stmt* st, SvcCtx* svc) {
  Bind* mesg = FindBind(st, "mesg");
  Bind* name = FindBind(st, "name");
  Bind* content = FindBind(st, "content");
  Bind* replace = FindBind(st, "replace");
  Bind* is_error = FindBind(st, "is_error");
  if (!mesg || !name || !content || !replace || !is_error) return ClientError(21012, "not all variables bound");
  drxsrv::PageRequest req;
  std::vector<drxsrv::Element> one;
  Outcome o = ReadBind(*name, &one);
  if (o.rc != 0) return o;
  // A name bind with zero elements counts as null, like one whose indicator is negative.
  req.name_null = one.empty() || one[0].null;
  if (!req.name_null) req.name = one[0].bytes;
  if ((o = ReadBind(*replace, &one)).rc != 0) return o;
  if (!one.empty() && !one[0].null) req.replace = one[0].bytes;
  if ((o = ReadBind(*content, &req.content)).rc != 0) return o;
  // Uses max, not the current count, so the server sees the array's declared capacity.
  req.max_elements = content->cur ? content->max : 1;
  drxsrv::PageResult res;
  o = drxsrv::CompilePage(svc->session->server->conn, req, &res);
  if (o.rc != 0) return o;
  WriteText(*mesg, res.mesg_null, res.mesg);
  WriteText(*is_error, res.is_error_null, res.is_error);
  return o;
}

// For kPatchMemory the bind at position 1 or named "1" supplies the first element and its type;
// when several match, the last one in binds wins. Other kinds send an empty bind1.
Outcome ExecuteQuery(Stmt* st, SvcCtx* svc, ub4 iters) {
  std::string bind1;
  ub2 bind1_type = 0;
  if (st->kind == drxsrv::Kind::kPatchMemory) {
    Bind* b = nullptr;
    for (auto& x : st->binds)
      if (x->pos == 1 || x->name == "1") b = x.get();
    if (b == nullptr) return ClientError(21012, "not all variables bound");
    std::vector<drxsrv::Element> v;
    Outcome o = ReadBind(*b, &v);
    if (o.rc != 0) return o;
    if (!v.empty() && !v[0].null) bind1 = v[0].bytes;
    bind1_type = b->type;
  }
  Outcome o = drxsrv::Query(svc->session->server->conn, svc->session->login, st->kind, iters, &bind1, bind1_type,
                            &st->rows);
  if (o.rc != 0) return o;
  st->executed = true;
  st->next_row = 0;
  // With iters 0 the rows are stored for later fetches and no define is written.
  if (iters == 0) return o;
  if (st->rows.empty()) {
    // An empty result turns into ZPI_NO_DATA carrying server code 1403.
    Outcome none = drxsrv::ServerError(1403, "query returned no rows");
    none.rc = ZPI_NO_DATA;
    return none;
  }
  // The first row goes to the defines now, and next_row skips past it, so the first fetch returns
  // the second row.
  st->next_row = 1;
  return WriteRow(st, st->rows[0]);
}

// ZPI_HTYPE_ENV and unknown types yield null, which ZPIHandleAlloc reports as an allocation
// failure; environments come only from ZPIEnvCreate.
Handle* NewHandle(ub4 type) {
  switch (type) {
    case ZPI_HTYPE_ERROR: return new ErrorRec;
    case ZPI_HTYPE_SVCCTX: return new SvcCtx;
    case ZPI_HTYPE_STMT: return new Stmt;
    case ZPI_HTYPE_SERVER: return new Server;
    case ZPI_HTYPE_SESSION: return new Session;
    default: return nullptr;
  }
}

// Registers a statement the way ZPIHandleAlloc does, without its drx_standin_fail checks.
Stmt* NewStmt(Env* env) {
  Stmt* st = new Stmt;
  st->type = ZPI_HTYPE_STMT;
  st->env = env;
  g_live.insert(st);
  env->children.push_back(st);
  return st;
}

}  // namespace

extern "C" {

// Only the two listed modes are accepted; the context, allocator callbacks, extra memory and
// user-memory pointer are not used.
sword ZPIEnvCreate(void** envp, ub4 mode, void* ctxp, void* (*malocfp)(void*, size_t),
                   void* (*ralocfp)(void*, void*, size_t), void (*mfreefp)(void*, void*), size_t xtramem,
                   void** usrmempp) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  if (envp == nullptr) return ZPI_INVALID_HANDLE;
  *envp = nullptr;
  if ((mode != ZPI_ENV_DEFAULT && mode != ZPI_ENV_THREADED) || drx_standin_fail("ZPIEnvCreate")) return ZPI_ERROR;
  Env* env = new Env;
  env->type = ZPI_HTYPE_ENV;
  // Pointing env at itself is what lets Destroy tell an environment from its children.
  env->env = env;
  env->mode = mode;
  g_live.insert(env);
  *envp = env;
  return ZPI_SUCCESS;
}

// Returns the language block embedded in the environment, valid until the environment is freed;
// null for anything that is not a live environment.
void* ZPIEnvLangEnv(void* envp) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Env* env = Live<Env>(envp, ZPI_HTYPE_ENV);
  return env ? &env->lang : nullptr;
}

sword ZPIHandleAlloc(const void* parent, void** hndlpp, ub4 type, size_t xtramem, void** usrmempp) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Env* env = Live<Env>(parent, ZPI_HTYPE_ENV);
  if (env == nullptr || hndlpp == nullptr) return ZPI_INVALID_HANDLE;
  *hndlpp = nullptr;
  // drx_standin_fail is asked under the plain name and under the name with the numeric type
  // appended; either one reporting failure fails the allocation.
  std::string by_type = "ZPIHandleAlloc/" + std::to_string(type);
  bool fail = drx_standin_fail("ZPIHandleAlloc");
  if (drx_standin_fail(by_type.c_str())) fail = true;
  Handle* h = fail ? nullptr : NewHandle(type);
  if (h == nullptr) {
    // The failure is recorded on the environment's first error handle, if any has been allocated.
    Fail(EnvError(env), ClientError(21022, "handle could not be allocated"));
    return ZPI_ERROR;
  }
  h->type = type;
  h->env = env;
  g_live.insert(h);
  env->children.push_back(h);
  *hndlpp = h;
  return ZPI_SUCCESS;
}

sword ZPIHandleFree(void* hndlp, ub4 type) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Handle* h = static_cast<Handle*>(hndlp);
  // The type given must equal the handle's own type, or the handle is not freed.
  if (Live<Handle>(h, type) == nullptr) return ZPI_INVALID_HANDLE;
  std::string by_type = "ZPIHandleFree/" + std::to_string(type);
  if (drx_standin_fail(by_type.c_str())) {
    Fail(EnvError(h->env), ClientError(21015, "handle could not be freed"));
    return ZPI_ERROR;
  }
  static const char* const kNames[] = {"", "environment", "error", "service", "statement", "", "", "", "server", "session"};
  drxsrv::JournalLine("free").Add("handle", type < 10 ? kNames[type] : "?").Write();
  if (type == ZPI_HTYPE_ENV) {
    Env* env = static_cast<Env*>(h);
    // Sessions before servers, so that implicit ends come in order.
    for (ub4 t : {ZPI_HTYPE_STMT, ZPI_HTYPE_SESSION, ZPI_HTYPE_SVCCTX, ZPI_HTYPE_SERVER, ZPI_HTYPE_ERROR}) {
      // Handles of type t are collected first because Destroy erases from env->children while this
      // loop would be walking it.
      std::vector<Handle*> of_type;
      for (Handle* c : env->children)
        if (c->type == t) of_type.push_back(c);
      for (Handle* c : of_type) Destroy(c);
    }
    g_live.erase(env);
    delete env;
    return ZPI_SUCCESS;
  }
  Destroy(h);
  return ZPI_SUCCESS;
}

sword ZPIServerAttach(void* srvhp, void* errhp, const char* conn, sb4 conn_len, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Server* srv = Live<Server>(srvhp, ZPI_HTYPE_SERVER);
  ErrorRec* e = ErrOf(errhp);
  if (srv == nullptr || e == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  if (srv->attached) return Fail(e, ClientError(21016, "server already attached"));
  // The connect string is taken as exactly conn_len bytes; a null conn with length 0 attaches with
  // an empty string.
  if (conn_len < 0 || (conn == nullptr && conn_len > 0)) return Fail(e, ClientError(21017, "invalid connect string"));
  std::string c = conn ? std::string(conn, (size_t)conn_len) : std::string();
  Outcome o = drxsrv::Attach(c, &srv->conn);
  if (o.rc != 0) return Fail(e, o);
  srv->attached = true;
  return ZPI_SUCCESS;
}

sword ZPIServerDetach(void* srvhp, void* errhp, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Server* srv = Live<Server>(srvhp, ZPI_HTYPE_SERVER);
  ErrorRec* e = ErrOf(errhp);
  if (srv == nullptr || e == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  if (!srv->attached) return Fail(e, ClientError(21001, "not attached"));
  // Every session begun on this server is ended implicitly before the detach itself, which is
  // explicit.
  DetachServer(srv, false);
  return ZPI_SUCCESS;
}

sword ZPIAttrSet(void* hndlp, ub4 htype, void* value, ub4 size, ub4 attr, void* errhp) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  ErrorRec* e = ErrOf(errhp);
  Handle* h = Live<Handle>(hndlp, htype);
  if (h == nullptr || e == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  if (htype == ZPI_HTYPE_SVCCTX && attr == ZPI_ATTR_SERVER) {
    Server* srv = Live<Server>(value, ZPI_HTYPE_SERVER);
    // A server from another environment returns ZPI_INVALID_HANDLE without recording an error.
    if (srv == nullptr || srv->env != h->env) return ZPI_INVALID_HANDLE;
    static_cast<SvcCtx*>(h)->server = srv;
    return ZPI_SUCCESS;
  }
  if (htype == ZPI_HTYPE_SVCCTX && attr == ZPI_ATTR_SESSION) {
    Session* s = Live<Session>(value, ZPI_HTYPE_SESSION);
    if (s == nullptr || s->env != h->env) return ZPI_INVALID_HANDLE;
    static_cast<SvcCtx*>(h)->session = s;
    return ZPI_SUCCESS;
  }
  if (htype == ZPI_HTYPE_SESSION && (attr == ZPI_ATTR_USERNAME || attr == ZPI_ATTR_PASSWORD || attr == ZPI_ATTR_EDITION)) {
    if (value == nullptr && size > 0) return Fail(e, ClientError(21002, "attribute not supported"));
    Session* s = static_cast<Session*>(h);
    std::string* field = attr == ZPI_ATTR_USERNAME ? &s->user : attr == ZPI_ATTR_PASSWORD ? &s->password : &s->edition;
    // The old value's bytes are overwritten before the new one replaces it.
    if (!field->empty()) SecureZeroMemory(&(*field)[0], field->size());
    // Exactly size bytes are copied; a null value with size 0 stores an empty string.
    field->assign(static_cast<const char*>(value ? value : ""), size);
    return ZPI_SUCCESS;
  }
  return Fail(e, ClientError(21002, "attribute not supported"));
}

sword ZPISessionBegin(void* svchp, void* errhp, void* sesshp, ub4 credentials, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  SvcCtx* svc = Live<SvcCtx>(svchp, ZPI_HTYPE_SVCCTX);
  Session* s = Live<Session>(sesshp, ZPI_HTYPE_SESSION);
  ErrorRec* e = ErrOf(errhp);
  if (svc == nullptr || s == nullptr || e == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  // The session is logged on through the service context's server, which must be attached.
  if (svc->server == nullptr || !svc->server->attached) return Fail(e, ClientError(21001, "not attached"));
  if (s->begun) return Fail(e, ClientError(21018, "session already begun"));
  Outcome o = drxsrv::Logon(svc->server->conn, credentials, mode, s->user, s->password, s->edition, &s->login);
  // Only rc -1 fails the call; any other nonzero rc still marks the session begun and is passed
  // back through Result.
  if (o.rc == -1) return Fail(e, o);
  s->begun = true;
  // The session is not linked to svc->session here; ZPIAttrSet makes that link.
  s->server = svc->server;
  return Result(e, o);
}

sword ZPISessionEnd(void* svchp, void* errhp, void* sesshp, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  SvcCtx* svc = Live<SvcCtx>(svchp, ZPI_HTYPE_SVCCTX);
  ErrorRec* e = ErrOf(errhp);
  if (svc == nullptr || e == nullptr) return ZPI_INVALID_HANDLE;
  // With no session handle given, the one linked to the service context is ended.
  Session* s = sesshp ? Live<Session>(sesshp, ZPI_HTYPE_SESSION) : svc->session;
  if (sesshp && s == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  if (s == nullptr || !s->begun) return Fail(e, ClientError(21003, "not logged on"));
  EndSession(s, false);
  return ZPI_SUCCESS;
}

static sword Prepare(Stmt* st, ErrorRec* e, const char* text, ub4 len) {
  if (text == nullptr && len > 0) return Fail(e, ClientError(21017, "invalid statement text"));
  // Binds, defines and rows go before parsing, so even a failed prepare drops earlier binds; kind
  // changes only on success, so a failed re-prepare keeps the previous kind.
  st->binds.clear();
  st->defines.clear();
  st->rows.clear();
  st->executed = false;
  drxsrv::Kind kind;
  Outcome o = drxsrv::Prepare(text, len, &kind);
  if (o.rc != 0) return Fail(e, o);
  // With one session open in the environment the statement's package is
  // known at once; otherwise the check waits for the execute.
  Session* only = nullptr;
  if (EnvSessionCount(st->env, &only) == 1 && only->server) {
    o = drxsrv::CheckPackage(only->server->conn, kind);
    if (o.rc != 0) return Fail(e, o);
  }
  st->kind = kind;
  return ZPI_SUCCESS;
}

sword ZPIStmtPrepare(void* stmtp, void* errhp, const char* text, ub4 len, ub4 language, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Stmt* st = Live<Stmt>(stmtp, ZPI_HTYPE_STMT);
  ErrorRec* e = ErrOf(errhp);
  if (st == nullptr || e == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  // Only ZPI_NTV_SYNTAX is accepted.
  if (language != ZPI_NTV_SYNTAX) return Fail(e, ClientError(21019, "unsupported statement language"));
  return Prepare(st, e, text, len);
}

sword ZPIStmtPrepare2(void* svchp, void** stmtpp, void* errhp, const char* text, ub4 len, const char* key,
                      ub4 keylen, ub4 language, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  SvcCtx* svc = Live<SvcCtx>(svchp, ZPI_HTYPE_SVCCTX);
  ErrorRec* e = ErrOf(errhp);
  if (svc == nullptr || e == nullptr || stmtpp == nullptr) return ZPI_INVALID_HANDLE;
  *stmtpp = nullptr;
  Clear(e);
  if (language != ZPI_NTV_SYNTAX) return Fail(e, ClientError(21019, "unsupported statement language"));
  // The new statement belongs to the service context's environment and is destroyed if the prepare
  // fails, so *stmtpp stays null on failure; key and mode are not used.
  Stmt* st = NewStmt(svc->env);
  sword rc = Prepare(st, e, text, len);
  if (rc != ZPI_SUCCESS) {
    Destroy(st);
    return rc;
  }
  *stmtpp = st;
  return ZPI_SUCCESS;
}

sword ZPIStmtRelease(void* stmtp, void* errhp, const char* key, ub4 keylen, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Stmt* st = Live<Stmt>(stmtp, ZPI_HTYPE_STMT);
  // Only the statement handle is checked; errhp, key and mode are not used.
  if (st == nullptr) return ZPI_INVALID_HANDLE;
  Destroy(st);
  return ZPI_SUCCESS;
}

// The placeholders of the page-compile block, in their order there.
static const char* const kBlockPlaceholders[] = {"mesg", "name", "content", "replace", "is_error"};
// Positions 1 to 5 of ZPIBindByPos map onto these names in order.
static const ub4 kBlockPlaceholderCount = sizeof kBlockPlaceholders / sizeof kBlockPlaceholders[0];

static sword AddBind(Stmt* st, ErrorRec* e, void** bindpp, std::unique_ptr<Bind> b) {
  // Only CHR and STR data with a non-negative size are accepted.
  if (b->size < 0 || (b->type != ZPI_TYPE_CHR && b->type != ZPI_TYPE_STR))
    return Fail(e, ClientError(21010, "unsupported data type"));
  // A second bind of the same placeholder replaces the first.
  for (auto& old : st->binds)
    if ((b->pos && old->pos == b->pos) || (!b->name.empty() && old->name == b->name)) {
      *old = *b;
      if (bindpp) *bindpp = old.get();
      return ZPI_SUCCESS;
    }
  if (bindpp) *bindpp = b.get();
  st->binds.push_back(std::move(b));
  return ZPI_SUCCESS;
}

sword ZPIBindByName(void* stmtp, void** bindpp, void* errhp, const char* name, sb4 name_len, void* value, sb4 size,
                    ub2 type, void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr, ub4* curelep, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Stmt* st = Live<Stmt>(stmtp, ZPI_HTYPE_STMT);
  ErrorRec* e = ErrOf(errhp);
  if (st == nullptr || e == nullptr || name == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  std::string n = NormalName(name, name_len);
  bool known = false;
  // The accepted names depend on the prepared kind: the five block placeholders for kCompilePage,
  // "1" for kPatchMemory, none for any other kind.
  if (st->kind == drxsrv::Kind::kCompilePage)
    for (const char* k : kBlockPlaceholders) known = known || n == k;
  if (st->kind == drxsrv::Kind::kPatchMemory) known = n == "1";
  if (!known) return Fail(e, ClientError(21004, "placeholder '" + n + "' not found"));
  auto b = std::make_unique<Bind>();
  *b = Bind{0, n, value, size, type, indp, alenp, rcodep, maxarr, curelep};
  return AddBind(st, e, bindpp, std::move(b));
}

sword ZPIBindByPos(void* stmtp, void** bindpp, void* errhp, ub4 position, void* value, sb4 size, ub2 type,
                   void* indp, ub2* alenp, ub2* rcodep, ub4 maxarr, ub4* curelep, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Stmt* st = Live<Stmt>(stmtp, ZPI_HTYPE_STMT);
  ErrorRec* e = ErrOf(errhp);
  if (st == nullptr || e == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  // A patch statement takes one placeholder, a compile block five, and any other kind none.
  ub4 count = st->kind == drxsrv::Kind::kPatchMemory ? 1
             : st->kind == drxsrv::Kind::kCompilePage ? kBlockPlaceholderCount
                                                       : 0;
  if (position == 0 || position > count)
    return Fail(e, ClientError(21004, "placeholder '" + std::to_string(position) + "' not found"));
  auto b = std::make_unique<Bind>();
  // Because the placeholder name is stored, a later bind by name of the same placeholder replaces
  // this one, and the reverse.
  std::string n = st->kind == drxsrv::Kind::kCompilePage ? kBlockPlaceholders[position - 1] : "1";
  *b = Bind{position, n, value, size, type, indp, alenp, rcodep, maxarr, curelep};
  return AddBind(st, e, bindpp, std::move(b));
}

sword ZPIDefineByPos(void* stmtp, void** defnpp, void* errhp, ub4 position, void* value, sb4 size, ub2 type,
                     void* indp, ub2* rlenp, ub2* rcodep, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Stmt* st = Live<Stmt>(stmtp, ZPI_HTYPE_STMT);
  ErrorRec* e = ErrOf(errhp);
  if (st == nullptr || e == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  // kProcessCounts has three columns and kPatchMemory four; other kinds accept no defines.
  size_t columns = st->kind == drxsrv::Kind::kProcessCounts ? 3 : st->kind == drxsrv::Kind::kPatchMemory ? 4 : 0;
  if (position == 0 || position > columns) return Fail(e, ClientError(21007, "define position beyond select list"));
  // Only unsigned integers of 1, 2, 4 or 8 bytes with a value buffer are accepted; rcodep is not
  // stored.
  if (type != ZPI_TYPE_UIN || value == nullptr || !(size == 1 || size == 2 || size == 4 || size == 8))
    return Fail(e, ClientError(21010, "unsupported data type"));
  // Defining a position again overwrites the existing Define in place.
  for (auto& d : st->defines)
    if (d->pos == position) {
      *d = Define{position, value, size, type, indp, rlenp};
      if (defnpp) *defnpp = d.get();
      return ZPI_SUCCESS;
    }
  auto d = std::make_unique<Define>();
  *d = Define{position, value, size, type, indp, rlenp};
  if (defnpp) *defnpp = d.get();
  st->defines.push_back(std::move(d));
  return ZPI_SUCCESS;
}

sword ZPIStmtExecute(void* svchp, void* stmtp, void* errhp, ub4 iters, ub4 rowoff, const void* snap_in, void* snap_out,
                     ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  SvcCtx* svc = Live<SvcCtx>(svchp, ZPI_HTYPE_SVCCTX);
  Stmt* st = Live<Stmt>(stmtp, ZPI_HTYPE_STMT);
  ErrorRec* e = ErrOf(errhp);
  if (svc == nullptr || st == nullptr || e == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  if (st->kind == drxsrv::Kind::kNone) return Fail(e, ClientError(21014, "statement not prepared"));
  // The statement runs on the server of the session linked to the service context, not on
  // svc->server.
  if (svc->session == nullptr || !svc->session->begun || svc->session->server == nullptr)
    return Fail(e, ClientError(21003, "not logged on"));
  Outcome o;
  if (st->kind == drxsrv::Kind::kCompilePage) {
    // A compile block runs exactly once per execute.
    if (iters != 1) return Fail(e, ClientError(21020, "a block runs with one iteration"));
    o = ExecuteCompile(st, svc);
  } else {
    o = ExecuteQuery(st, svc, iters);
  }
  // rowoff, the snapshots and mode are not used.
  if (o.rc == 0) return ZPI_SUCCESS;
  Fail(e, o);
  // Returns the outcome's rc, such as ZPI_NO_DATA for an empty query, with the record also set on
  // e.
  return o.rc;
}

sword ZPIStmtFetch2(void* stmtp, void* errhp, ub4 nrows, ub2 orientation, sb4 offset, ub4 mode) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  Stmt* st = Live<Stmt>(stmtp, ZPI_HTYPE_STMT);
  ErrorRec* e = ErrOf(errhp);
  if (st == nullptr || e == nullptr) return ZPI_INVALID_HANDLE;
  Clear(e);
  if (drx_standin_fail("ZPIStmtFetch2")) return Fail(e, ClientError(21021, "fetch failed"));
  // Only single-row forward fetches after an executed query are served.
  if (!st->executed || st->kind == drxsrv::Kind::kCompilePage || orientation != ZPI_FETCH_NEXT || nrows != 1)
    return Fail(e, ClientError(21011, "fetch out of sequence"));
  // Past the last stored row, ZPI_NO_DATA is returned with no error record.
  if (st->next_row >= st->rows.size()) return ZPI_NO_DATA;
  // next_row advances even when WriteRow fails, so the failed row is not returned again.
  Outcome o = WriteRow(st, st->rows[st->next_row++]);
  return o.rc == 0 ? ZPI_SUCCESS : Fail(e, o);
}

sword ZPIErrorGet(void* hndlp, ub4 recordno, char* sqlstate, sb4* codep, char* buf, ub4 bufsize, ub4 type) {
  std::lock_guard<std::recursive_mutex> g(g_lock);
  ErrorRec* e = Live<ErrorRec>(hndlp, type);
  // Only record 1 exists; the handle must be live and match the given type.
  if (e == nullptr || recordno != 1) return ZPI_INVALID_HANDLE;
  if (drx_standin_fail("ZPIErrorGet")) return ZPI_ERROR;
  // With no recorded failure, codep and buf are left untouched.
  if (!e->has) return ZPI_NO_DATA;
  if (codep) *codep = e->code;
  if (buf && bufsize > 0) {
    // Text is cut to bufsize - 1 bytes and always terminated; bufsize 8 and a 20-byte text copy 7
    // bytes.
    size_t n = std::min<size_t>(e->text.size(), bufsize - 1);
    memcpy(buf, e->text.data(), n);
    buf[n] = 0;
  }
  return ZPI_SUCCESS;
}

}  // extern "C"
