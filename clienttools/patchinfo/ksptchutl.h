// patchinfo: the memory an online patch uses, as the running server
// reports it or estimated from the patch file.
#pragma once

#include "drxcore.h"
#include "drxnls.h"
#include "zpi.h"

namespace patchinfo {

// Result codes; the exit code is the code + 254 (0 stays 0).
enum : int32_t {
  KSPTCHUTL_OK = 0,
  KSPTCHUTL_NONE = -254,
  KSPTCHUTL_LPMINIT = -253,
  KSPTCHUTL_LXINIT = -252,
  KSPTCHUTL_NOMEM = -251,
  KSPTCHUTL_BAD_CMDLINE = -250,
  KSPTCHUTL_BAD_VERB = -249,
  KSPTCHUTL_BAD_OPTION = -248,
  KSPTCHUTL_NEED_PARAM = -247,
  KSPTCHUTL_TOO_MANY = -246,
  KSPTCHUTL_NO_PATCH = -245,
  KSPTCHUTL_USAGE = -244,
  KSPTCHUTL_BAD_CONNECT = -243,
  KSPTCHUTL_NO_ENV = -242,
  KSPTCHUTL_NO_HANDLE = -241,
  KSPTCHUTL_NOT_CONNECTED = -240,
  KSPTCHUTL_MANY_ROWS = -239,
  KSPTCHUTL_PASSWORD = -238,
  KSPTCHUTL_WARNING = -237,
  KSPTCHUTL_ERROR = -236,
  KSPTCHUTL_INFO = -235,
  KSPTCHUTL_CANT_CONNECT = -234,
  KSPTCHUTL_CANT_COUNT = -233,
  KSPTCHUTL_CANT_STATE = -232,
  KSPTCHUTL_NAME_TOO_LONG = -231,
  KSPTCHUTL_CANT_SIZE = -230,
  KSPTCHUTL_PERMISSION = -229,
  KSPTCHUTL_NO_FILE = -228,
  KSPTCHUTL_INTERNAL = -227,
  KSPTCHUTL_FROM_SERVER = -226,
  KSPTCHUTL_SERVER_SENTENCE = -217,
  KSPTCHUTL_FILE_SENTENCE = -216,
  KSPTCHUTL_SERVER_LINE = -213,
  KSPTCHUTL_FILE_LINE = -212,
  KSPTCHUTL_LAST = -210,
};

struct ksptchutl_context {
  lpmctx* pm;
  lficx* lfi;
  lmmctx* heapctx;
  lmmhp* heap;
  void* lxglo;
  lxhnd lxh;
  lxenv* lxenv;
  void* env;
  void* err;
  void* svc;
  void* srv;
  void* sess;
  int32_t attached;
  int32_t session_begun;
  int32_t debug;
  int32_t mendkit;
  int32_t prompt;
  int32_t mode;  // 0 none, 1 memoryreqs, 2 help
  char** argv;
  char* connect_string;  // within argv[connect_arg]
  int connect_arg;
  char* patch_file;  // argv[patch_arg]
  int patch_arg;
};

struct ksptchutl_error_record {
  int32_t code;
  char text[1024];
};

struct ksptchutl_patch_memory {
  ub8 shared;
  ub8 process;
  ub8 thread;
  ub8 text;
};

// A bind or define: type (0 ends a list), buffer, size.
struct ksptchutl_desc {
  ub2 type;
  void* buf;
  sb4 size;
};

enum : ub4 { KSPTCHUTL_SQL_BINDS = 1, KSPTCHUTL_SQL_DEFINES = 2, KSPTCHUTL_SQL_ONE_ROW = 4 };

// messages.cpp
const char* ksptchutl_message(int32_t code);
// True when the whole text was written.
bool ksptchutl_write_out(ksptchutl_context* ctx, const char* text);
void ksptchutl_write_err(ksptchutl_context* ctx, const char* text);
void ksptchutl_usage(ksptchutl_context* ctx);
void ksptchutl_report(ksptchutl_context* ctx, int32_t label, int32_t message, const ksptchutl_error_record* rec);
void ksptchutl_warning(ksptchutl_context* ctx, int32_t message, const ksptchutl_error_record* rec);
void ksptchutl_error(ksptchutl_context* ctx, int32_t message, const ksptchutl_error_record* rec);
void ksptchutl_info(ksptchutl_context* ctx);
void ksptchutl_debug(ksptchutl_context* ctx, const char* fmt, ...) __attribute__((format(gnu_printf, 2, 3)));
void ksptchutl_parse_error(ksptchutl_context* ctx, int32_t message, const char* arg);
void* ksptchutl_alloc(ksptchutl_context* ctx, size_t size);
void ksptchutl_free(ksptchutl_context* ctx, void* p);

// args.cpp
int32_t ksptchutl_parse_args(ksptchutl_context* ctx, int argc, char** argv);

// connect.cpp
int ksptchutl_connect(ksptchutl_context* ctx, char* connect_string, ksptchutl_error_record* rec);
int ksptchutl_disconnect(ksptchutl_context* ctx);
int ksptchutl_exec_sql(ksptchutl_context* ctx, ksptchutl_error_record* rec, const char* text, ub4 flags,
                       const ksptchutl_desc* binds, const ksptchutl_desc* defines);
void ksptchutl_take_zpi_error(ksptchutl_error_record* rec, void* errhp);
void ksptchutl_set_error(ksptchutl_error_record* rec, int32_t code);

// patchfile.cpp
int sksptchutl_get_patch_basename(drxerr* rec, const char* name, char* buf, size_t size);
int sksptchutl_locate_patch(drxerr* rec, const char* name, char* path, size_t size);
// The basename of the patch file that sksptchutl_locate_patch finds for
// the name, as the file system keeps it (its case, the long form of an 8.3
// alias); 0 when there is no such file.
int sksptchutl_stored_basename(const char* name, char* buf, size_t size);
int ksptchutl_stat_patch(drxerr* rec, const char* path, ksptchutl_patch_memory* mem);
int ksptchutl_patch_size(drxerr* rec, const char* name, ksptchutl_patch_memory* mem);

// report.cpp
int32_t ksptchutl_memoryreqs(ksptchutl_context* ctx);

}  // namespace patchinfo
