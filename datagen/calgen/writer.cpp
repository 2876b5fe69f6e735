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

// A calendar file is written beside its final name and put in its place
// only when whole (see lxeBeginFile).
static int write_file(lxeContext *ctx, const lxeCalendar *cal) {
  char final_name[LXE_NAME_SIZE + 8], temp_name[LXE_PATH_SIZE + 1];
  snprintf(final_name, sizeof final_name, "%s%s", cal->shortname, LXE_CALENDAR_EXT);
  int not_replaceable = 0;
  lxeOutput *file = lxeBeginFile(final_name, temp_name, sizeof temp_name, &not_replaceable);
  if (file == nullptr) {
    lxeReport(ctx, not_replaceable ? LXE_MSG_WRITE : LXE_MSG_OPEN);
    return 0;
  }
  ctx->out = slxefop(temp_name, "wb", "");
  if (ctx->out == nullptr) {
    lxeReport(ctx, LXE_MSG_OPEN);
    lxeAbandonFile(file);
    return 0;
  }
  int ok = write_calendar(ctx, cal);
  if (slxcfct(ctx->out) != 0 && ok) {  // the last bytes did not reach the file
    lxeReport(ctx, LXE_MSG_WRITE);
    ok = 0;
  }
  ctx->out = nullptr;
  if (!ok) {
    lxeAbandonFile(file);
    return 0;
  }
  // The runtime's close reports success even when its last write found
  // the disk full: the size of what reached the disk is checked.
  if (!lxeFinishFile(file, lxeCalendarFileSize(cal))) {
    lxeReport(ctx, LXE_MSG_WRITE);
    return 0;
  }
  return 1;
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
