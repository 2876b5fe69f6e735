// A whole compile of an arbitrary definition file: the grammar builds the
// model of calendars, eras and deviations and the writer turns it into
// calendar files, which are checked here. The first byte picks the
// character set (bit 0: UTF-8), the rest is the file.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "fake_nls.h"
#include "lxe.h"

namespace {

uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }
unsigned Le16(const uint8_t *p) { return p[0] | p[1] << 8; }

// The layout of one calendar file: header, eras by start, deviations by start.
void CheckCalendarFile(const fake_nls::Written &f) {
  const std::vector<uint8_t> &b = f.bytes;
  if (!f.closed || b.size() < 8 || Le32(b.data()) != 12345678u) __builtin_trap();
  size_t eras = Le16(&b[4]), devs = Le16(&b[6]);
  if (b.size() != 8 + 136 * eras + 12 * devs) __builtin_trap();
  int32_t last = INT32_MIN;
  for (size_t i = 0; i < eras; i++) {
    const uint8_t *rec = &b[8 + 136 * i];
    for (int n = 0; n < 4; n++) {
      size_t len = rec[124 + n];
      if (len > 30) __builtin_trap();
      for (size_t k = len; k < 31; k++)
        if (rec[31 * n + k] != 0) __builtin_trap();
    }
    int32_t start = (int32_t)Le32(rec + 128);
    if (start < last) __builtin_trap();
    last = start;
  }
  last = INT32_MIN;
  for (size_t i = 0; i < devs; i++) {
    const uint8_t *rec = &b[8 + 136 * eras + 12 * i];
    int32_t start = (int32_t)Le32(rec), end = (int32_t)Le32(rec + 4);
    if (start < last || rec[10] != 0 || rec[11] != 0) __builtin_trap();
    if (end != 0 && end < start) __builtin_trap();  // no record ends before it starts
    last = start;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  int ok;
  {
    fake_nls::Context ctx(data[0] & 1, data + 1, size - 1);
    ok = lxeCompile(ctx.get());
  }

  if (fake_nls::OpenFiles() != 0) __builtin_trap();
  // A failed compile writes nothing (no write fails here); a good one
  // writes one file per calendar.
  if (!ok && !fake_nls::Files().empty()) __builtin_trap();
  std::set<std::string> names;
  for (const auto &f : fake_nls::Files()) {
    // One file per calendar, each under its final name.
    if (!names.insert(f.name).second) __builtin_trap();
    if (f.name.size() < 4 || f.name.compare(f.name.size() - 4, 4, ".nlb") != 0) __builtin_trap();
    CheckCalendarFile(f);
  }
  return 0;
}
