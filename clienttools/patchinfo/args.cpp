// patchinfo memoryreqs <patch-file-name> [-c <connect-string>] [-p] [-m] [-d]
#include <cstring>

#include "ksptchutl.h"
#include "options.h"
#include "../shared/wipe_argument.h"

namespace patchinfo {
namespace {

// Tries each help option in turn, up to the entry whose letter is zero; only a full match counts.
bool is_help(const char* arg) {
  const char* value;
  for (const ksptchutl_option* o = ksptchutl_help_options; o->letter; o++)
    if (ksptchutl_match_option(arg, *o, &value) == ksptchutl_match::kMatched) return true;
  return false;
}

// arg is the index of the value. For "-c x" the parse has already stepped onto x, so connect_arg
// points at x; when the value sits inside the same argument, it is the option's own index. Letters
// outside the switch change nothing.
void ksptchutl_apply_option(ksptchutl_context* ctx, char letter, char* value, int arg) {
  switch (letter) {
    case 'c':
      // A later connect string wins; the one before it, which may hold a
      // password too, is not kept.
      if (ctx->connect_string != nullptr)
        clienttools::wipe_argument(ctx->argv, ctx->connect_arg, ctx->connect_string);
      ctx->connect_string = value;
      ctx->connect_arg = arg;
      break;
    case 'm': ctx->mendkit = 1; break;
    case 'p': ctx->prompt = 1; break;
    case 'd': ctx->debug = 1; break;
  }
}

int32_t refuse(ksptchutl_context* ctx, int32_t message, const char* arg) {
  ksptchutl_parse_error(ctx, message, arg);
  ksptchutl_usage(ctx);
  return KSPTCHUTL_BAD_CMDLINE;
}

}  // namespace

// The first argument must be the verb memoryreqs or memoryreq. After it, options and one patch
// file may come in any order, so "memoryreqs p.patch -m" and "memoryreqs -m p.patch" parse alike.
int32_t ksptchutl_parse_args(ksptchutl_context* ctx, int argc, char** argv) {
  ctx->argv = argv;
  if (argc < 2) return refuse(ctx, KSPTCHUTL_BAD_CMDLINE, nullptr);
  bool verb = false;
  for (int i = 1; i < argc; i++) {
    char* arg = argv[i];
    // Help is honoured anywhere on the line, even after the verb; the arguments after it are not
    // read.
    if (is_help(arg)) {
      ksptchutl_usage(ctx);
      ctx->mode = 2;
      return KSPTCHUTL_OK;
    }
    if (!verb) {
      if (strcmp(arg, "memoryreqs") != 0 && strcmp(arg, "memoryreq") != 0)
        return refuse(ctx, KSPTCHUTL_BAD_VERB, arg);
      verb = true;
      ctx->mode = 1;
      continue;
    }
    // A lone "-" is not an option and is taken as the patch file.
    if (arg[0] == '-' && arg[1] != 0) {
      if (strcmp(arg, "--") == 0) {
        // The options end: one more argument is the patch file, as it is.
        if (i + 1 < argc) {
          // After "--", "memoryreqs -- -x" takes -x as the patch file. A patch file already given,
          // or two arguments after "--", is refused; a trailing "--" leaves the patch file to the
          // check below.
          if (ctx->patch_file != nullptr || i + 2 < argc) return refuse(ctx, KSPTCHUTL_TOO_MANY, nullptr);
          ctx->patch_file = argv[i + 1];
          ctx->patch_arg = i + 1;
        }
        break;
      }
      const ksptchutl_option* o = ksptchutl_options;
      const char* value = nullptr;
      ksptchutl_match m = ksptchutl_match::kNone;
      for (; o->letter; o++)
        if ((m = ksptchutl_match_option(arg, *o, &value)) != ksptchutl_match::kNone) break;
      if (m == ksptchutl_match::kNone) return refuse(ctx, KSPTCHUTL_BAD_OPTION, arg);
      if (m == ksptchutl_match::kNeedsValue) {
        if (i + 1 >= argc) return refuse(ctx, KSPTCHUTL_NEED_PARAM, arg);
        value = argv[++i];
      }
      ksptchutl_apply_option(ctx, o->letter, const_cast<char*>(value), i);
      continue;
    }
    if (ctx->patch_file != nullptr) return refuse(ctx, KSPTCHUTL_TOO_MANY, nullptr);
    ctx->patch_file = arg;
    ctx->patch_arg = i;
  }
  // Unlike refuse, this error prints no usage text.
  if (ctx->patch_file == nullptr) {
    ksptchutl_parse_error(ctx, KSPTCHUTL_NO_PATCH, nullptr);
    return KSPTCHUTL_BAD_CMDLINE;
  }
  return KSPTCHUTL_OK;
}

}  // namespace patchinfo
