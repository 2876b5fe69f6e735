// Calendar files (.nlb): an 8-byte header, the era records and the
// deviation records, little-endian, serialised field by field.
#include <stdio.h>
#include <string.h>

#include "lxe.h"

#define NLB_MAGIC 12345678u
#define NLB_HEADER 8
#define NLB_ERA 136
#define NLB_DEVIATION 12

static void put16(ub1 *p, ub2 v) {
  p[0] = (ub1)v;
  p[1] = (ub1)(v >> 8);
}

static void put32(ub1 *p, ub4 v) {
  for (int i = 0; i < 4; i++) p[i] = (ub1)(v >> (8 * i));
}

size_t lxeCalendarFileSize(const lxeCalendar *cal) {
  return NLB_HEADER + (size_t)cal->era_count * NLB_ERA + (size_t)cal->deviation_count * NLB_DEVIATION;
}

static int write_record(lxeContext *ctx, const ub1 *rec, size_t size) {
  if (slxcfwt(rec, size, 1, ctx->out) == 1) return 1;
  lxeReport(ctx, LXE_MSG_WRITE);
  return 0;
}

static int write_calendar(lxeContext *ctx, const lxeCalendar *cal) {
  ub1 header[NLB_HEADER];
  put32(header, NLB_MAGIC);
  put16(header + 4, cal->era_count);
  put16(header + 6, cal->deviation_count);
  if (!write_record(ctx, header, sizeof header)) return 0;
  for (const lxeEra *e = cal->eras; e; e = e->next) {
    ub1 rec[NLB_ERA];
    memset(rec, 0, sizeof rec);
    for (int i = 0; i < 4; i++) {
      memcpy(rec + 31 * i, e->names[i], e->lengths[i]);
      rec[124 + i] = e->lengths[i];
    }
    put32(rec + 128, (ub4)e->start);
    put32(rec + 132, (ub4)e->end);
    if (!write_record(ctx, rec, sizeof rec)) return 0;
  }
  for (const lxeDeviation *d = cal->deviations; d; d = d->next) {
    ub1 rec[NLB_DEVIATION];
    memset(rec, 0, sizeof rec);
    put32(rec, (ub4)d->start);
    put32(rec + 4, (ub4)d->end);
    put16(rec + 8, d->value);
    if (!write_record(ctx, rec, sizeof rec)) return 0;
  }
  return 1;
}

// The length of path without a closing calendar extension (in any case).
static size_t without_extension(const char *path) {
  size_t n = strlen(path), e = strlen(LXE_CALENDAR_EXT);
  if (n < e) return n;
  for (size_t i = 0; i < e; i++) {
    char c = path[n - e + i];
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    if (c != LXE_CALENDAR_EXT[i]) return n;
  }
  return n - e;
}

// A calendar file is written beside its final name and moved over it
// only when whole, so that a failed write leaves the previous file as it was.
// The file beside it is made new for this write, never one found there,
// so that neither the write nor the clean-up reaches another file.
// A calendar file that a link leads to is replaced where it lies: the
// link stays, and leads to the new calendar.
static int write_file(lxeContext *ctx, const lxeCalendar *cal) {
  char final_name[LXE_NAME_SIZE + 8], target[LXE_PATH_SIZE], base[LXE_PATH_SIZE];
  char temp_name[LXE_PATH_SIZE + 32], temp_ext[32];
  snprintf(final_name, sizeof final_name, "%s%s", cal->shortname, LXE_CALENDAR_EXT);
  if (lxeCalendarTarget(final_name, target, sizeof target))
    snprintf(base, sizeof base, "%.*s", (int)without_extension(target), target);
  else
    snprintf(base, sizeof base, "%s", cal->shortname);
  if (!lxeCreateTemp(base, temp_ext, sizeof temp_ext, temp_name, sizeof temp_name)) {
    lxeReport(ctx, LXE_MSG_OPEN);
    return 0;
  }
  ctx->out = slxefop(base, "wb", temp_ext);
  if (ctx->out == nullptr) {
    lxeReport(ctx, LXE_MSG_OPEN);
    lxeRemoveFile(temp_name);
    return 0;
  }
  int ok = write_calendar(ctx, cal);
  if (slxcfct(ctx->out) != 0 && ok) {  // the last bytes did not reach the file
    lxeReport(ctx, LXE_MSG_WRITE);
    ok = 0;
  }
  ctx->out = nullptr;
  // The runtime's close reports success even when its last write found
  // the disk full: what reached the disk is what counts.
  if (ok && lxeFileSize(temp_name) != (sb8)lxeCalendarFileSize(cal)) {
    lxeReport(ctx, LXE_MSG_WRITE);
    ok = 0;
  }
  if (ok && !lxeReplaceFile(temp_name, target)) {
    lxeReport(ctx, LXE_MSG_WRITE);
    ok = 0;
  }
  if (!ok) lxeRemoveFile(temp_name);
  return ok;
}

int lxeWriteCalendars(lxeContext *ctx) {
  for (const lxeCalendar *cal = ctx->model.head; cal; cal = cal->next)
    if (!write_file(ctx, cal)) return 0;
  return 1;
}

void lxeFreeModel(lxeContext *ctx) {
  for (lxeCalendar *c = ctx->model.head, *next; c; c = next) {
    next = c->next;
    lxeFreeCalendarLists(ctx, c);
    ctx->alloc.release(c);
  }
  memset(&ctx->model, 0, sizeof ctx->model);
}
