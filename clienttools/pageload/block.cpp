// The content buffers, the compile block and its five binds.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "pageload.h"

namespace pageload {
namespace {

const char kBlock[] = "begin :mesg := dbms_qsp.compile_page(:name, :content, :replace, :is_error); end;";

bool bind_all(Context* ctx) {
  void* st = ctx->stmt;
  return ZPIBindByName(st, &ctx->binds[0], ctx->err, ":mesg", -1, ctx->message, (sb4)sizeof ctx->message,
                       ZPI_TYPE_STR, &ctx->message_ind, nullptr, nullptr, 0, nullptr, 0) == ZPI_SUCCESS &&
         ZPIBindByName(st, &ctx->binds[1], ctx->err, ":name", -1, ctx->page_name, (sb4)sizeof ctx->page_name,
                       ZPI_TYPE_STR, nullptr, nullptr, nullptr, 0, nullptr, 0) == ZPI_SUCCESS &&
         ZPIBindByName(st, &ctx->binds[2], ctx->err, ":content", -1, ctx->content, (sb4)kChunk, ZPI_TYPE_CHR,
                       ctx->indicators, ctx->lengths, ctx->rcodes, ctx->capacity, &ctx->chunks_used,
                       0) == ZPI_SUCCESS &&
         ZPIBindByName(st, &ctx->binds[3], ctx->err, ":replace", -1, ctx->replace, (sb4)sizeof ctx->replace,
                       ZPI_TYPE_STR, nullptr, nullptr, nullptr, 0, nullptr, 0) == ZPI_SUCCESS &&
         ZPIBindByName(st, &ctx->binds[4], ctx->err, ":is_error", -1, ctx->is_error, (sb4)sizeof ctx->is_error,
                       ZPI_TYPE_STR, &ctx->is_error_ind, nullptr, nullptr, 0, nullptr, 0) == ZPI_SUCCESS;
}

// Resizes one buffer; on failure the old block stays where it was.
template <class T>
bool resize(Context* ctx, T** buf, size_t bytes, const char* tag) {
  void* p = lmmrealloc(ctx->heapctx, ctx->heap, *buf, bytes, 0, tag, __LINE__);
  if (p == nullptr) return false;
  *buf = static_cast<T*>(p);
  return true;
}

}  // namespace

bool pageload_alloc_buffers(Context* ctx) {
  const ub4 cap = kGrowth;
  ctx->content = static_cast<char*>(lmmmalloc(ctx->heapctx, ctx->heap, (size_t)cap * kChunk, 0, "content", __LINE__));
  ctx->indicators = static_cast<sb2*>(lmmmalloc(ctx->heapctx, ctx->heap, cap * sizeof(sb2), 0, "content indicators", __LINE__));
  ctx->lengths = static_cast<ub2*>(lmmmalloc(ctx->heapctx, ctx->heap, cap * sizeof(ub2), 0, "content alen", __LINE__));
  ctx->rcodes = static_cast<ub2*>(lmmmalloc(ctx->heapctx, ctx->heap, cap * sizeof(ub2), 0, "content arcode", __LINE__));
  if (!ctx->content || !ctx->indicators || !ctx->lengths || !ctx->rcodes) {
    pageload_err(ctx, "pageload: out of memory\n");
    return false;
  }
  ctx->capacity = cap;
  ctx->allocated = cap;
  return true;
}

// A fresh statement handle, prepared and bound against the buffers and
// capacity as they are now. On failure no statement handle is kept.
bool pageload_prepare(Context* ctx) {
  if (ctx->stmt != nullptr) {
    if (ZPIHandleFree(ctx->stmt, ZPI_HTYPE_STMT) != ZPI_SUCCESS) pageload_report_error(ctx);
    ctx->stmt = nullptr;
  }
  memset(ctx->binds, 0, sizeof ctx->binds);
  if (ZPIHandleAlloc(ctx->env, &ctx->stmt, ZPI_HTYPE_STMT, 0, nullptr) != ZPI_SUCCESS) {
    ctx->stmt = nullptr;
    pageload_report_error(ctx);
    return false;
  }
  bool ok = true;
  if (ZPIStmtPrepare(ctx->stmt, ctx->err, kBlock, (ub4)strlen(kBlock), ZPI_NTV_SYNTAX, 0) != ZPI_SUCCESS) {
    pageload_report_error(ctx);
    pageload_err(ctx, "Quill Server Pages package may not be installed properly.\n");
    ok = false;
  } else if (!bind_all(ctx)) {
    pageload_report_error(ctx);
    ok = false;
  }
  if (!ok) {
    ZPIHandleFree(ctx->stmt, ZPI_HTYPE_STMT);
    ctx->stmt = nullptr;
  }
  return ok;
}

// Adds 50 chunks to the capacity that is bound. The buffers behind it
// grow geometrically (to twice what they hold, in whole steps of 50), so
// that a page is moved a bounded number of times however large it is.
// The capacity changes only when all four buffers hold it; after any move
// the block is bound again, so that no bind points at a freed buffer.
// kFailed: the page cannot go on; kFatal: no statement left.
Step pageload_grow(Context* ctx) {
  if (ctx->capacity > UINT32_MAX - kGrowth) {
    pageload_err(ctx, "pageload: out of memory\n");
    return Step::kFailed;
  }
  const ub4 cap = ctx->capacity + kGrowth;
  bool grown = true, changed = false;
  if (cap > ctx->allocated) {
    uint64_t twice = (uint64_t)ctx->allocated * 2;
    twice += (kGrowth - twice % kGrowth) % kGrowth;
    const ub4 want = twice > UINT32_MAX ? cap : std::max(cap, (ub4)twice);
    grown = resize(ctx, &ctx->content, (size_t)want * kChunk, "content");
    changed = grown;
    grown = grown && resize(ctx, &ctx->indicators, want * sizeof(sb2), "content indicators");
    grown = grown && resize(ctx, &ctx->lengths, want * sizeof(ub2), "content alen");
    grown = grown && resize(ctx, &ctx->rcodes, want * sizeof(ub2), "content arcode");
    if (grown) ctx->allocated = want;
  }
  if (grown) {
    ctx->capacity = cap;
  } else {
    pageload_err(ctx, "pageload: out of memory\n");
  }
  // The bind's maximum is the capacity: the block is bound again whenever
  // that changed, or a buffer moved.
  if ((grown || changed) && !pageload_prepare(ctx)) return Step::kFatal;
  return grown ? Step::kOk : Step::kFailed;
}

}  // namespace pageload
