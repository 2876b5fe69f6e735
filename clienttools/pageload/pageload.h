// pageload: has the server compile server-page files, one execute of the
// dbms_qsp compile block per file.
#pragma once

#include <vector>

#include "drxcore.h"
#include "zpi.h"

namespace pageload {

constexpr ub4 kChunk = 2000;        // bytes per :content element
constexpr ub4 kGrowth = 50;         // chunks added at a time
constexpr size_t kLogonPart = 129;  // user, password, connect, edition
constexpr size_t kPageName = 256;
constexpr size_t kMessage = 32767;
constexpr ub4 kErrorText = 1024;

struct Context {
  lpmctx* pm;
  lficx* lfi;
  lmmctx* heapctx;
  lmmhp* heap;

  void* env;
  void* err;
  void* srv;
  void* svc;
  void* sess;
  void* stmt;

  char page_name[kPageName];
  char* content;  // capacity chunks of kChunk bytes
  sb2* indicators;
  ub2* lengths;
  ub2* rcodes;
  ub4 capacity;   // chunks bound: grows by kGrowth
  ub4 allocated;  // chunks each buffer holds: grows geometrically
  ub4 chunks_used;
  char replace[2];
  char message[kMessage];
  sb2 message_ind;
  char is_error[2];
  sb2 is_error_ind;
  void* binds[5];

  char user[kLogonPart];
  char password[kLogonPart];
  char connect[kLogonPart];
  char edition[kLogonPart];
};

struct Arguments {
  char** argv;
  char* logon;      // argv[logon_arg], wiped once parsed
  int logon_arg;
  bool replace;
  char** pages;
  int page_count;
  // Per argument: not what was typed (a character the code page cannot
  // hold arrived as '?' or a look-alike), taken before anything is wiped.
  std::vector<bool> changed;
};

// Outcomes of the steps below.
enum class Step { kOk, kFailed, kFatal };

// main.cpp
bool pageload_init(Context* ctx);
bool pageload_parse_args(int argc, char** argv, Arguments* args);
bool pageload_run(Context* ctx, const Arguments& args);

// output.cpp: texts to the program manager's streams
void pageload_err(Context* ctx, const char* text);
void pageload_out(Context* ctx, const char* text);
void pageload_err_quoted(Context* ctx, const char* name, const char* what);
void pageload_report_error(Context* ctx);

// session.cpp
bool pageload_connect(Context* ctx, const Arguments& args);
bool pageload_teardown(Context* ctx);

// block.cpp: content buffers, the prepared block and its binds
bool pageload_alloc_buffers(Context* ctx);
bool pageload_prepare(Context* ctx);
Step pageload_grow(Context* ctx);

// page.cpp
// as_typed false: the name is not the one typed, and names no file to load.
Step pageload_load_page(Context* ctx, const char* name, bool as_typed);

}  // namespace pageload
