// The memoryreqs report: from the server when it knows the patch, else
// from the patch file; one sentence or one MEMUSAGE= line.
#include <cstring>

#include "common/arguments.h"
#include "drxgeneric.h"
#include "ksptchutl.h"
#include "units.h"

namespace patchinfo {
namespace {

const char kProcessCounts[] =
    "select  (select count(unique SPID)     from sys.v$process where pid<>1) current_processes,  "
    "(select count(*)     from sys.v$process where pid<>1 ) current_drx_processes,  "
    "(select to_number(value)     from sys.v$parameter   where name = 'processes') max_drx_processes "
    "from dual";
const char kPatchMemory[] =
    "select thread_size, private_size, shared_size, state from sys.x$ksptch  "
    "where patch_name = :1 and (state = 1 or state = 2)";

constexpr size_t kBasename = 513;

void file_error(drxerr* platform, ksptchutl_error_record* rec) {
  if (platform->status == DRXERR_PERMISSION) {
    ksptchutl_set_error(rec, KSPTCHUTL_PERMISSION);
  } else if (platform->status == DRXERR_MISSING) {
    ksptchutl_set_error(rec, KSPTCHUTL_NO_FILE);
  } else {
    rec->code = KSPTCHUTL_INTERNAL;
    skgoprint(rec->text, sizeof rec->text, "category=%d, err=%d, op=%s, location=%s", (int)platform->status,
              (int)platform->oserr, platform->op, platform->loc);
  }
}

// The server's figures for the patch of that name; 0 with the record
// filled when the query fails or finds no such patch (code 1403).
int patch_memory(ksptchutl_context* ctx, const char* name, ksptchutl_patch_memory* mem, ksptchutl_error_record* rec) {
  ub4 state = 0;
  const ksptchutl_desc binds[] = {{ZPI_TYPE_CHR, const_cast<char*>(name), (sb4)strlen(name)}, {0, nullptr, 0}};
  const ksptchutl_desc defs[] = {{ZPI_TYPE_UIN, &mem->thread, 8}, {ZPI_TYPE_UIN, &mem->process, 8},
                                 {ZPI_TYPE_UIN, &mem->shared, 8}, {ZPI_TYPE_UIN, &state, 4}, {0, nullptr, 0}};
  memset(rec, 0, sizeof *rec);
  if (ksptchutl_exec_sql(ctx, rec, kPatchMemory, KSPTCHUTL_SQL_BINDS | KSPTCHUTL_SQL_DEFINES | KSPTCHUTL_SQL_ONE_ROW,
                         binds, defs))
    return 1;
  *mem = ksptchutl_patch_memory{0, 0, 0, 0};
  return 0;
}

// Asks the server; 1 when it knows the patch. The server knows a patch by
// its file's name: when the name as given is unknown but names a patch
// file that the file system keeps under another spelling (other case, or
// an 8.3 alias), that spelling is asked for too and, when known, becomes
// the name shown.
int from_server(ksptchutl_context* ctx, char (&basename)[kBasename], ksptchutl_patch_memory* mem) {
  ksptchutl_error_record rec;
  memset(&rec, 0, sizeof rec);
  if (!ksptchutl_connect(ctx, ctx->connect_string, &rec)) {
    ksptchutl_warning(ctx, KSPTCHUTL_CANT_CONNECT, &rec);
    return 0;
  }
  ub8 counts[3] = {0, 0, 0};
  const ksptchutl_desc count_defs[] = {{ZPI_TYPE_UIN, &counts[0], 8}, {ZPI_TYPE_UIN, &counts[1], 8},
                                       {ZPI_TYPE_UIN, &counts[2], 8}, {0, nullptr, 0}};
  if (!ksptchutl_exec_sql(ctx, &rec, kProcessCounts, KSPTCHUTL_SQL_DEFINES | KSPTCHUTL_SQL_ONE_ROW, nullptr, count_defs))
    ksptchutl_warning(ctx, KSPTCHUTL_CANT_COUNT, &rec);

  if (patch_memory(ctx, basename, mem, &rec)) return 1;
  char stored[kBasename];
  if (rec.code == ZPI_ERR_NO_ROWS && sksptchutl_stored_basename(ctx->patch_file, stored, sizeof stored) &&
      strcmp(stored, basename) != 0 && patch_memory(ctx, stored, mem, &rec)) {
    memcpy(basename, stored, sizeof stored);
    return 1;
  }
  if (rec.code != ZPI_ERR_NO_ROWS) ksptchutl_warning(ctx, KSPTCHUTL_CANT_STATE, &rec);
  return 0;
}

}  // namespace

int32_t ksptchutl_memoryreqs(ksptchutl_context* ctx) {
  ksptchutl_patch_memory mem = {0, 0, 0, 0};
  drxerr platform;
  memset(&platform, 0, sizeof platform);
  // A patch file name with characters the code page cannot hold reaches
  // argv with '?' or a look-alike letter in their place: the estimate of
  // another file, or the server's figures for another patch. No file of
  // the name typed is found.
  int argc = 0;
  while (ctx->argv[argc] != nullptr) argc++;
  if (common::FirstArgumentChangedByAnsi(argc, ctx->argv, ctx->patch_arg, ctx->patch_arg) != 0) {
    ksptchutl_error_record rec;
    memset(&rec, 0, sizeof rec);
    ksptchutl_set_error(&rec, KSPTCHUTL_NO_FILE);
    ksptchutl_error(ctx, KSPTCHUTL_CANT_SIZE, &rec);
    return KSPTCHUTL_CANT_SIZE;
  }
  char basename[kBasename];
  if (!sksptchutl_get_patch_basename(&platform, ctx->patch_file, basename, sizeof basename)) {
    ksptchutl_error(ctx, KSPTCHUTL_NAME_TOO_LONG, nullptr);
    return KSPTCHUTL_NAME_TOO_LONG;
  }

  // The argument's own basename, for the INFO line: the name shown may be
  // the file's stored spelling.
  const size_t given_base = strlen(basename);
  bool server = ctx->connect_string != nullptr && from_server(ctx, basename, &mem);
  if (server) {
    ksptchutl_amount t = ksptchutl_units(mem.thread), p = ksptchutl_units(mem.process), s = ksptchutl_units(mem.shared);
    ksptchutl_debug(ctx, "Patch memory consumption on the server: thread=%u%s process=%u%s shared=%u%s", t.number,
                    t.unit, p.number, p.unit, s.number, s.unit);
    if (strlen(ctx->patch_file) > given_base) ksptchutl_info(ctx);
  } else {
    if (!ksptchutl_patch_size(&platform, ctx->patch_file, &mem)) {
      ksptchutl_error_record rec;
      memset(&rec, 0, sizeof rec);
      file_error(&platform, &rec);
      ksptchutl_error(ctx, KSPTCHUTL_CANT_SIZE, &rec);
      return KSPTCHUTL_CANT_SIZE;
    }
    ksptchutl_amount t = ksptchutl_units(mem.thread), p = ksptchutl_units(mem.process),
                     s = ksptchutl_units(mem.shared), x = ksptchutl_units(mem.text);
    ksptchutl_debug(ctx, "Patch memory consumption on the file system: thread=%u%s process=%u%s shared=%u%s text=%u%s",
                    t.number, t.unit, p.number, p.unit, s.number, s.unit, x.number, x.unit);
  }

  ub8 total = ksptchutl_add_sat(ksptchutl_add_sat(mem.thread, mem.process), ksptchutl_add_sat(mem.text, mem.shared));
  ub8 os_processes = 1, drx_processes = 1, max_processes = 1;
  ksptchutl_debug(ctx, "Server has %lu OS processes, %lu Drovix processes and %lu max Drovix processes",
                  (unsigned long)os_processes, (unsigned long)drx_processes, (unsigned long)max_processes);

  ksptchutl_amount a = ksptchutl_units(total);
  char line[2048];
  if (ctx->mendkit)
    skgoprint(line, sizeof line, ksptchutl_message(server ? KSPTCHUTL_SERVER_LINE : KSPTCHUTL_FILE_LINE), a.number, a.unit);
  else
    skgoprint(line, sizeof line, ksptchutl_message(server ? KSPTCHUTL_SERVER_SENTENCE : KSPTCHUTL_FILE_SENTENCE),
              basename, a.number, a.unit);
  // The line is the result: one that cannot be written (a full disk
  // behind a redirection) is a failure, not a report.
  if (!ksptchutl_write_out(ctx, line)) {
    ksptchutl_error_record rec;
    rec.code = KSPTCHUTL_INTERNAL;
    strcpy(rec.text, "can not write to standard output");
    ksptchutl_error(ctx, KSPTCHUTL_INTERNAL, &rec);
    return KSPTCHUTL_INTERNAL;
  }
  return KSPTCHUTL_OK;
}

}  // namespace patchinfo
