// The optional server connection and the statements run on it.
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "drxcommon.h"
#include "drxgeneric.h"
#include "ksptchutl.h"
#include "../shared/wipe_argument.h"

namespace patchinfo {
namespace {

// Credential buffers are wiped before they go back to the heap.
void free_wiped(ksptchutl_context* ctx, char* p, size_t size) {
  // size must be the byte count given to the allocator; a null left by a failed allocation is
  // skipped.
  if (p == nullptr) return;
  SecureZeroMemory(p, size);
  ksptchutl_free(ctx, p);
}

}  // namespace

// The message text is cut to fit and always ends in a terminator.
void ksptchutl_set_error(ksptchutl_error_record* rec, int32_t code) {
  rec->code = code;
  strncpy(rec->text, ksptchutl_message(code), sizeof rec->text - 1);
  rec->text[sizeof rec->text - 1] = 0;
}

// Reads the first record of the error handle and drops one trailing newline. If the read fails,
// the record gets the internal-error message instead.
void ksptchutl_take_zpi_error(ksptchutl_error_record* rec, void* errhp) {
  sb4 code = 0;
  rec->text[0] = 0;
  if (ZPIErrorGet(errhp, 1, nullptr, &code, rec->text, sizeof rec->text, ZPI_HTYPE_ERROR) != ZPI_SUCCESS) {
    ksptchutl_set_error(rec, KSPTCHUTL_INTERNAL);
    return;
  }
  rec->code = code;
  rec->text[sizeof rec->text - 1] = 0;
  size_t n = strlen(rec->text);
  if (n > 0 && rec->text[n - 1] == '\n') rec->text[n - 1] = 0;
}

// Ends the session and detaches only when those steps are flagged as done, then frees each handle
// that is set. Flags and handles are cleared, so a second call does nothing; it always returns 1.
int ksptchutl_disconnect(ksptchutl_context* ctx) {
  if (ctx->session_begun) {
    ZPISessionEnd(ctx->svc, ctx->err, ctx->sess, 0);
    ctx->session_begun = 0;
  }
  if (ctx->attached) {
    ZPIServerDetach(ctx->srv, ctx->err, 0);
    ctx->attached = 0;
  }
  if (ctx->sess) ZPIHandleFree(ctx->sess, ZPI_HTYPE_SESSION);
  if (ctx->srv) ZPIHandleFree(ctx->srv, ZPI_HTYPE_SERVER);
  if (ctx->svc) ZPIHandleFree(ctx->svc, ZPI_HTYPE_SVCCTX);
  if (ctx->err) ZPIHandleFree(ctx->err, ZPI_HTYPE_ERROR);
  if (ctx->env) ZPIHandleFree(ctx->env, ZPI_HTYPE_ENV);
  ctx->sess = ctx->srv = ctx->svc = ctx->err = ctx->env = nullptr;
  return 1;
}

int ksptchutl_connect(ksptchutl_context* ctx, char* connect_string, ksptchutl_error_record* rec) {
  // Sized by bytes: a character count is smaller for multi-byte text.
  const size_t len = strlen(connect_string);
  // A connection already made is torn down first, so each call starts from fresh handles.
  if (ctx->env != nullptr) ksptchutl_disconnect(ctx);
  // For a 14-byte string such as "scott/tiger@db", conn and user get 15 bytes and pw gets 512. pw
  // is never under 512, so a prompted password has room even after a short string.
  const size_t csz = len + 1, usz = len + 1, psz = std::max<size_t>(len + 1, 512);
  char* conn = static_cast<char*>(ksptchutl_alloc(ctx, csz));
  char* user = static_cast<char*>(ksptchutl_alloc(ctx, usz));
  char* pw = static_cast<char*>(ksptchutl_alloc(ctx, psz));
  int ok = 0;
  int priv = 0, parts = 0;
  ub4 mode = ZPI_MODE_DEFAULT, credentials = ZPI_CRED_RDBMS;
  sword rc;

  // The buffers that were allocated are freed at done; free_wiped skips the null ones.
  if (conn == nullptr || user == nullptr || pw == nullptr) {
    ksptchutl_set_error(rec, KSPTCHUTL_NOMEM);
    goto done;
  }
  if (!lmxconpar2(connect_string, ctx->lxenv, &ctx->lxh, user, usz, pw, psz, conn, csz, nullptr, 0, &priv, 0,
                  &parts)) {
    // The argument is wiped on the failure path too, so the string does not stay in argv after
    // this call.
    clienttools::wipe_argument(ctx->argv, ctx->connect_arg, connect_string);
    ksptchutl_set_error(rec, KSPTCHUTL_BAD_CONNECT);
    goto done;
  }
  // The connect string may hold a password: it leaves the argument vector.
  clienttools::wipe_argument(ctx->argv, ctx->connect_arg, connect_string);
  mode = priv == LMX_PRIV_SYSDBA ? ZPI_MODE_SYSDBA : priv == LMX_PRIV_SYSOPER ? ZPI_MODE_SYSOPER : ZPI_MODE_DEFAULT;

  // The environment is made only after the string has parsed. On failure env is reset to null, so
  // done skips the disconnect.
  if (ZPIEnvCreate(&ctx->env, ZPI_ENV_THREADED, nullptr, nullptr, nullptr, nullptr, 0, nullptr) != ZPI_SUCCESS) {
    ctx->env = nullptr;
    ksptchutl_set_error(rec, KSPTCHUTL_NO_ENV);
    goto done;
  }
  if (ZPIHandleAlloc(ctx->env, &ctx->err, ZPI_HTYPE_ERROR, 0, nullptr) != ZPI_SUCCESS ||
      ZPIHandleAlloc(ctx->env, &ctx->svc, ZPI_HTYPE_SVCCTX, 0, nullptr) != ZPI_SUCCESS ||
      ZPIHandleAlloc(ctx->env, &ctx->srv, ZPI_HTYPE_SERVER, 0, nullptr) != ZPI_SUCCESS ||
      ZPIHandleAlloc(ctx->env, &ctx->sess, ZPI_HTYPE_SESSION, 0, nullptr) != ZPI_SUCCESS) {
    // Handles already allocated are freed by the disconnect at done, since env is set.
    ksptchutl_set_error(rec, KSPTCHUTL_NO_HANDLE);
    goto done;
  }

  // A user of exactly "/" selects external credentials: no username or password is set and no
  // prompt is shown.
  if (lxsCmpStr(user, (size_t)-1, "/", (size_t)-1, 0x10000000, ctx->lxenv, &ctx->lxh) == 0) {
    credentials = ZPI_CRED_EXT;
  } else {
    // With -p, the prompted password replaces any password parsed from the string.
    if (ctx->prompt) {
      int status = 0;
      int n = slsprom(&status, ksptchutl_message(KSPTCHUTL_PASSWORD), pw, psz - 1);
      // Whatever the prompt returns, the password stays inside its buffer.
      pw[std::min<size_t>(n < 0 ? 0 : (size_t)n, psz - 1)] = 0;
    }
    if (ZPIAttrSet(ctx->sess, ZPI_HTYPE_SESSION, user, (ub4)strlen(user), ZPI_ATTR_USERNAME, ctx->err) != ZPI_SUCCESS ||
        ZPIAttrSet(ctx->sess, ZPI_HTYPE_SESSION, pw, (ub4)strlen(pw), ZPI_ATTR_PASSWORD, ctx->err) != ZPI_SUCCESS) {
      ksptchutl_take_zpi_error(rec, ctx->err);
      goto done;
    }
  }
  if (ZPIServerAttach(ctx->srv, ctx->err, conn, (sb4)strlen(conn), 0) != ZPI_SUCCESS) {
    ksptchutl_take_zpi_error(rec, ctx->err);
    goto done;
  }
  // Set straight after the attach, so that a failure below still detaches at done.
  ctx->attached = 1;
  if (ZPIAttrSet(ctx->svc, ZPI_HTYPE_SVCCTX, ctx->srv, 0, ZPI_ATTR_SERVER, ctx->err) != ZPI_SUCCESS) {
    ksptchutl_take_zpi_error(rec, ctx->err);
    goto done;
  }
  rc = ZPISessionBegin(ctx->svc, ctx->err, ctx->sess, credentials, mode);
  // A success with information counts as a begun session.
  if (rc != ZPI_SUCCESS && rc != ZPI_SUCCESS_WITH_INFO) {
    ksptchutl_take_zpi_error(rec, ctx->err);
    goto done;
  }
  ctx->session_begun = 1;
  if (ZPIAttrSet(ctx->svc, ZPI_HTYPE_SVCCTX, ctx->sess, 0, ZPI_ATTR_SESSION, ctx->err) != ZPI_SUCCESS) {
    ksptchutl_take_zpi_error(rec, ctx->err);
    goto done;
  }
  ok = 1;

// Reached on every path. A failed connect is torn down fully, and all three buffers are wiped and
// freed, on success too.
done:
  if (!ok && ctx->env != nullptr) ksptchutl_disconnect(ctx);
  free_wiped(ctx, conn, csz);
  free_wiped(ctx, user, usz);
  free_wiped(ctx, pw, psz);
  return ok;
}

// Needs a begun session. The bind and define lists run up to the first entry whose type is zero,
// at positions counted from 1, and each list is used only when its flag is set.
int ksptchutl_exec_sql(ksptchutl_context* ctx, ksptchutl_error_record* rec, const char* text, ub4 flags,
                       const ksptchutl_desc* binds, const ksptchutl_desc* defines) {
  if (!ctx->session_begun) {
    ksptchutl_set_error(rec, KSPTCHUTL_NOT_CONNECTED);
    return 0;
  }
  void* stmt = nullptr;
  if (ZPIStmtPrepare2(ctx->svc, &stmt, ctx->err, text, (ub4)strlen(text), nullptr, 0, ZPI_NTV_SYNTAX, 0) !=
      ZPI_SUCCESS) {
    ksptchutl_take_zpi_error(rec, ctx->err);
    return 0;
  }
  int ok = 1;
  ub4 pos = 1;
  for (const ksptchutl_desc* b = (flags & KSPTCHUTL_SQL_BINDS) ? binds : nullptr; ok && b && b->type; b++, pos++) {
    void* bind = nullptr;
    if (ZPIBindByPos(stmt, &bind, ctx->err, pos, b->buf, b->size, b->type, nullptr, nullptr, nullptr, 0, nullptr, 0) !=
        ZPI_SUCCESS)
      ok = 0;
  }
  pos = 1;
  for (const ksptchutl_desc* d = (flags & KSPTCHUTL_SQL_DEFINES) ? defines : nullptr; ok && d && d->type; d++, pos++) {
    void* def = nullptr;
    if (ZPIDefineByPos(stmt, &def, ctx->err, pos, d->buf, d->size, d->type, nullptr, nullptr, nullptr, 0) != ZPI_SUCCESS)
      ok = 0;
  }
  // A failed bind or define is reported from the error handle, and the statement is not executed.
  if (!ok) {
    ksptchutl_take_zpi_error(rec, ctx->err);
  } else if (ZPIStmtExecute(ctx->svc, stmt, ctx->err, (flags & KSPTCHUTL_SQL_ONE_ROW) ? 1 : 0, 0, nullptr, nullptr, 0) !=
             ZPI_SUCCESS) {
    ksptchutl_take_zpi_error(rec, ctx->err);
    ok = 0;
  } else if (flags & KSPTCHUTL_SQL_ONE_ROW) {
    // With ONE_ROW the execute fetched one row. A second fetch that succeeds means there were more
    // rows, which is an error; only NO_DATA lets the call succeed.
    sword rc = ZPIStmtFetch2(stmt, ctx->err, 1, ZPI_FETCH_NEXT, 0, 0);
    if (rc == ZPI_SUCCESS) {
      ksptchutl_set_error(rec, KSPTCHUTL_MANY_ROWS);
      ok = 0;
    } else if (rc != ZPI_NO_DATA) {
      ksptchutl_take_zpi_error(rec, ctx->err);
      ok = 0;
    }
  }
  // Released on every path once the statement has been prepared.
  ZPIStmtRelease(stmt, ctx->err, nullptr, 0, 0);
  return ok;
}

}  // namespace patchinfo
