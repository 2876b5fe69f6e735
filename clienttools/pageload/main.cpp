// pageload [-replace] -user <logon> [<page1> <page2> ...]
#include <cstdio>
#include <cstring>
#include <new>

#include "common/arguments.h"
#include "pageload.h"
#include "../shared/wipe_argument.h"

namespace pageload {

bool pageload_init(Context* ctx) {
  memset(ctx, 0, sizeof *ctx);
  ctx->pm = lpminit(0);
  if (ctx->pm == nullptr) return false;
  ctx->lfi = lpmfilectx(ctx->pm);
  ctx->heapctx = lpmheapctx(ctx->pm);
  ctx->heap = lmmtophp(ctx->heapctx);
  if (ZPIEnvCreate(&ctx->env, ZPI_ENV_DEFAULT, nullptr, nullptr, nullptr, nullptr, 0, nullptr) != ZPI_SUCCESS)
    return false;
  return ZPIHandleAlloc(ctx->env, &ctx->err, ZPI_HTYPE_ERROR, 0, nullptr) == ZPI_SUCCESS &&
         ZPIHandleAlloc(ctx->env, &ctx->srv, ZPI_HTYPE_SERVER, 0, nullptr) == ZPI_SUCCESS &&
         ZPIHandleAlloc(ctx->env, &ctx->svc, ZPI_HTYPE_SVCCTX, 0, nullptr) == ZPI_SUCCESS &&
         ZPIHandleAlloc(ctx->env, &ctx->sess, ZPI_HTYPE_SESSION, 0, nullptr) == ZPI_SUCCESS;
}

// Options before the first page: -user takes the next argument whatever
// it is, -replace sets the flag, any other hyphen argument is ignored.
bool pageload_parse_args(int argc, char** argv, Arguments* args) {
  *args = Arguments{argv, nullptr, 0, false, nullptr, 0, {}};
  if (argc < 2) return false;
  int i = 1;
  while (i < argc) {
    const char* a = argv[i];
    if (a[0] != '-') {
      args->pages = argv + i;
      args->page_count = argc - i;
      break;
    }
    if (strcmp(a + 1, "user") == 0) {
      // A later -user wins; the logon before it, which may hold a
      // password too, is not kept.
      if (args->logon != nullptr) clienttools::wipe_argument(argv, args->logon_arg, args->logon);
      args->logon = i + 1 < argc ? argv[i + 1] : nullptr;
      args->logon_arg = i + 1;
      i += 2;
      continue;
    }
    if (strcmp(a + 1, "replace") == 0) args->replace = true;
    i++;
  }
  return args->logon != nullptr;
}

bool pageload_run(Context* ctx, const Arguments& args) {
  bool ok = true;
  if (args.page_count > 0) {
    ok = pageload_connect(ctx, args) && pageload_alloc_buffers(ctx) && pageload_prepare(ctx);
    if (ok) {
      strcpy(ctx->replace, args.replace ? "1" : "0");
      for (int i = 0; i < args.page_count && ok; i++) {
        const size_t arg = static_cast<size_t>(args.pages - args.argv) + static_cast<size_t>(i);
        const bool as_typed = arg >= args.changed.size() || !args.changed[arg];
        ok = pageload_load_page(ctx, args.pages[i], as_typed) != Step::kFatal;
      }
    }
  }
  // The teardown runs after every failure as well.
  bool clean = pageload_teardown(ctx);
  return ok && clean;
}

}  // namespace pageload

int pageload_main(int argc, char** argv) {
  using namespace pageload;
  static Context ctx;
  if (!pageload_init(&ctx)) {
    fprintf(stderr, "pageload: initialization failed\n");
    return -1;
  }
  Arguments args;
  // Before the parse, which wipes a logon that a later one replaces.
  std::vector<bool> changed = common::ArgumentsChangedByAnsi(argc, argv);
  if (!pageload_parse_args(argc, argv, &args)) {
    fprintf(stderr,
            "usage: pageload [-replace] -user <logon> [<page1> <page2> ...]\n"
            "       where <logon> ::= <username>/<password>[@<connect_string>]\n");
    return -1;
  }
  args.changed = std::move(changed);
  return pageload_run(&ctx, args) ? 0 : -1;
}

int main(int argc, char** argv) { return pageload_main(argc, argv); }
