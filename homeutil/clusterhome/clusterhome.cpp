// clusterhome: prints the cluster-services home, as the local cluster
// configuration or, failing that, the cluster-services client knows it.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "drxcore.h"
#include "drxkyr.h"
#include "drxwtsgen.h"

namespace {

constexpr size_t kHomeSize = 261;
constexpr ub4 kErrSize = 1024;
bool g_debug = false;

// Debug text goes to standard error as it is, without a line end.
void clusterhome_debug(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void clusterhome_debug(const char* fmt, ...) {
  if (!g_debug) return;
  char buf[1032];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  fprintf(stderr, "%s", buf);
  fflush(stderr);
}

// The client's error code and text, when it recorded one.
void ReportClientError(clse_ctx* client, char* errbuf) {
  int code = 0;
  ub4 errlen = 0;
  if (clse_get_error_code(client, &code) == 0) {
    errlen = kErrSize;
    if (clse_get_error_message(client, errbuf, &errlen) != 0) errlen = 0;
    clusterhome_debug("The error code is [%d]", code);
  }
  if (errlen >= 1 && errlen <= kErrSize - 1) {
    errbuf[errlen] = '\0';
    clusterhome_debug("Error getting gvs home, error is [%s]", errbuf);
  } else {
    clusterhome_debug("Error getting gvs home");
  }
}

int clusterhome_run(int argc, char** argv) {
  g_debug = argc == 2 && strncmp(argv[1], "debug", 5) == 0;
  char home[kHomeSize];
  char errbuf[kErrSize];
  memset(home, 0, sizeof home);
  memset(errbuf, 0, sizeof errbuf);

  lpmctx* ctx = lpminit(0);
  if (ctx == nullptr) {
    clusterhome_debug("lpminit failed");
    return 1;
  }
  lficx* lfi = lpmfilectx(ctx);
  lfistrm* out = lfistdout(lfi);

  // The local cluster configuration first.
  int found = 0, unused1 = 0, unused2 = 0;
  ub4 errlen = kErrSize;
  bool have_home = prkyr_get_conf(ctx, &found, &unused1, home, &unused2, errbuf, &errlen, PRKYR_GVS_HOME) == 0 &&
                   found != 0 && home[0] != '\0';

  // Then the cluster-services client.
  clse_ctx client;
  memset(&client, 0, sizeof client);
  bool client_open = false;
  if (!have_home) {
    client_open = clse_init(&client, 0) == 0;
    if (client_open) {
      memset(home, 0, sizeof home);
      memset(errbuf, 0, sizeof errbuf);
      int rc = clse_get_gvs_home(&client, home, sizeof home);
      clusterhome_debug(" the return value from clse_get_gvs_home() is %d", rc);
      have_home = rc == 0 && home[0] != '\0';
    }
    if (!have_home) ReportClientError(&client, errbuf);
  }

  int result = 1;
  if (have_home) {
    // A home that did not reach standard output was not printed.
    size_t len = strlen(home);
    if (lfiwr(lfi, out, home, len) == static_cast<long>(len)) {
      result = 0;
    } else {
      clusterhome_debug("Error writing gvs home");
    }
  }
  if (client_open) clse_close(&client);
  lpmterm(ctx);
  return result;
}

}  // namespace

int clusterhome_main(int argc, char** argv) { return clusterhome_run(argc, argv); }

int main(int argc, char** argv) { return clusterhome_main(argc, argv); }
