/*
 * Shows a byte count rounded to whole units of the largest of KB, MB, GB or TB of which it holds
 * more than 9.5. Also adds counts without wrapping.
 */
#include "units.h"

namespace {

// (x + 2^(shift-1)) >> shift, without the overflow of the addition.
uint64_t rounded_shift(uint64_t x, unsigned shift) { return (x >> shift) + ((x >> (shift - 1)) & 1u); }

}  // namespace

ksptchutl_amount ksptchutl_units(uint64_t x) {
  if (x > 10445360463872ull) return {(uint32_t)rounded_shift(x, 40), "TB"};
  if (x > 10200547328ull) return {(uint32_t)rounded_shift(x, 30), "GB"};
  if (x > 9961472ull) return {(uint32_t)rounded_shift(x, 20), "MB"};
  return {(uint32_t)rounded_shift(x, 10), "KB"};
}

uint64_t ksptchutl_add_sat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
