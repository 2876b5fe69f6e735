// patchinfo: start, command line, the report, termination.
#include <cstring>

#include "ksptchutl.h"

namespace patchinfo {
namespace {

// Adding 254 shifts the result codes -254..-210 onto exit codes 0..44, so KSPTCHUTL_CANT_SIZE
// (-230) exits with 24. KSPTCHUTL_NONE also ends as 0.
int exit_code(int32_t result) { return result == KSPTCHUTL_OK ? 0 : result + 254; }

int32_t ksptchutl_init(ksptchutl_context* ctx) {
  // Every field starts at zero, so debug, mode and the rest read as off until ksptchutl_parse_args
  // sets them.
  memset(ctx, 0, sizeof *ctx);
  ctx->pm = lpminit(0);
  if (ctx->pm == nullptr) return KSPTCHUTL_LPMINIT;
  ctx->lfi = lpmfilectx(ctx->pm);
  ctx->heapctx = lpmheapctx(ctx->pm);
  ctx->heap = lmmtophp(ctx->heapctx);
  sword status = 0;
  ctx->lxglo = lxlinit(nullptr, 1, &status);
  if (ctx->lxglo == nullptr) return KSPTCHUTL_LXINIT;
  lxinitc(&ctx->lxh, ctx->lxglo, 0, 0);
  ctx->lxenv = lxhLangEnv(&ctx->lxh);
  ctx->env = ctx->err = ctx->svc = ctx->srv = ctx->sess = nullptr;
  ctx->attached = ctx->session_begun = 0;
  return KSPTCHUTL_OK;
}

void ksptchutl_term(ksptchutl_context* ctx) {
  ksptchutl_disconnect(ctx);
  if (ctx->lxglo != nullptr) lxlterm(&ctx->lxh);
  lpmterm(nullptr);
}

}  // namespace

int ksptchutl_run(int argc, char** argv) {
  static ksptchutl_context ctx;
  int32_t rc = ksptchutl_init(&ctx);
  if (rc != KSPTCHUTL_OK) return exit_code(rc);
  rc = ksptchutl_parse_args(&ctx, argc, argv);
  if (rc == KSPTCHUTL_OK) {
    // Mode 2 leaves rc at OK. A parse that succeeds but chooses neither mode is a bad command
    // line.
    if (ctx.mode == 1) rc = ksptchutl_memoryreqs(&ctx);
    else if (ctx.mode != 2) rc = KSPTCHUTL_BAD_CMDLINE;
  }
  // This runs after a failed parse or report too, closing any connection the report opened. It is
  // skipped only when init itself failed.
  ksptchutl_term(&ctx);
  return exit_code(rc);
}

}  // namespace patchinfo

int ksptchutl_main(int argc, char** argv) { return patchinfo::ksptchutl_run(argc, argv); }

int main(int argc, char** argv) { return ksptchutl_main(argc, argv); }
