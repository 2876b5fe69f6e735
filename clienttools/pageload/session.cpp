// Logging in, and the teardown that follows every run.
#include <windows.h>

#include <cstring>

#include "drxcommon.h"
#include "drxgeneric.h"
#include "pageload.h"
#include "../shared/wipe_argument.h"

namespace pageload {
namespace {

// Clears only user and password; connect and edition stay in the context. SecureZeroMemory keeps
// the clearing from being dropped as a dead store.
void wipe_credentials(Context* ctx) {
  SecureZeroMemory(ctx->user, sizeof ctx->user);
  SecureZeroMemory(ctx->password, sizeof ctx->password);
}

}  // namespace

// Splits the logon into user, password, connect and edition, each held in kLogonPart bytes. The
// argument is wiped straight after the split, so it is gone whether or not the split succeeded.
bool pageload_connect(Context* ctx, const Arguments& args) {
  char* logon = args.logon;
  int priv = 0, parts = 0;
  int parsed = lmxconpar2(logon, ZPIEnvLangEnv(ctx->env), kpummTLSGLOP(ctx->env), ctx->user, sizeof ctx->user,
                          ctx->password, sizeof ctx->password, ctx->connect, sizeof ctx->connect, ctx->edition,
                          sizeof ctx->edition, &priv, 0, &parts);
  // The logon holds the password: it stays in no copy of the arguments.
  clienttools::wipe_argument(args.argv, args.logon_arg, logon);
  if (!parsed) {
    pageload_err(ctx, "Invalid user information.");
    return false;
  }
  // When the logon carries no password, the user is asked for one on the console.
  if (ctx->password[0] == 0) {
    int status = 0;
    slsprom(&status, "Enter password: ", ctx->password, sizeof ctx->password);
    if (status != 0) {
      pageload_err(ctx, "Failed to retrieve password.");
      return false;
    }
  }
  if (ZPIServerAttach(ctx->srv, ctx->err, ctx->connect, (sb4)strlen(ctx->connect), 0) != ZPI_SUCCESS) {
    pageload_report_error(ctx);
    return false;
  }
  ZPIAttrSet(ctx->svc, ZPI_HTYPE_SVCCTX, ctx->srv, 0, ZPI_ATTR_SERVER, ctx->err);
  ZPIAttrSet(ctx->sess, ZPI_HTYPE_SESSION, ctx->user, (ub4)strlen(ctx->user), ZPI_ATTR_USERNAME, ctx->err);
  ZPIAttrSet(ctx->sess, ZPI_HTYPE_SESSION, ctx->password, (ub4)strlen(ctx->password), ZPI_ATTR_PASSWORD, ctx->err);
  ZPIAttrSet(ctx->sess, ZPI_HTYPE_SESSION, ctx->edition, (ub4)strlen(ctx->edition), ZPI_ATTR_EDITION, ctx->err);
  if (ZPISessionBegin(ctx->svc, ctx->err, ctx->sess, ZPI_CRED_RDBMS, ZPI_MODE_DEFAULT) != ZPI_SUCCESS) {
    pageload_report_error(ctx);
    return false;
  }
  // The credentials are cleared only once the session has begun; after an earlier failure, the
  // teardown clears them.
  wipe_credentials(ctx);
  ZPIAttrSet(ctx->svc, ZPI_HTYPE_SVCCTX, ctx->sess, 0, ZPI_ATTR_SESSION, ctx->err);
  return true;
}

// Runs after every run, connected or not. It frees the statement, ends the session, detaches, and
// frees the handles and the four content buffers. Only a failed statement free makes it return
// false.
bool pageload_teardown(Context* ctx) {
  bool ok = true;
  // The credentials go on every path, failures included.
  wipe_credentials(ctx);
  if (ctx->stmt != nullptr) {
    if (ZPIHandleFree(ctx->stmt, ZPI_HTYPE_STMT) != ZPI_SUCCESS) {
      pageload_report_error(ctx);
      ok = false;
    }
    ctx->stmt = nullptr;
  }
  // The results of these calls are not checked, so they do not change the return value.
  ZPISessionEnd(ctx->svc, ctx->err, ctx->sess, 0);
  ZPIServerDetach(ctx->srv, ctx->err, 0);
  ZPIHandleFree(ctx->sess, ZPI_HTYPE_SESSION);
  ZPIHandleFree(ctx->svc, ZPI_HTYPE_SVCCTX);
  ZPIHandleFree(ctx->srv, ZPI_HTYPE_SERVER);
  ZPIHandleFree(ctx->env, ZPI_HTYPE_ENV);
  ctx->sess = ctx->svc = ctx->srv = ctx->env = ctx->err = nullptr;
  lmmfree(ctx->heapctx, ctx->heap, ctx->content, 0);
  lmmfree(ctx->heapctx, ctx->heap, ctx->indicators, 0);
  lmmfree(ctx->heapctx, ctx->heap, ctx->lengths, 0);
  lmmfree(ctx->heapctx, ctx->heap, ctx->rcodes, 0);
  ctx->content = nullptr;
  ctx->indicators = nullptr;
  ctx->lengths = ctx->rcodes = nullptr;
  return ok;
}

}  // namespace pageload
