// Byte counts shown as a whole number of KB, MB, GB or TB. No
// dependencies, so that it can be tested on its own.
#pragma once

#include <cstdint>

struct ksptchutl_amount {
  uint32_t number;
  const char* unit;
};

// A unit is used only above 9.5 of it; halves round up. Never wraps.
ksptchutl_amount ksptchutl_units(uint64_t bytes);
// a + b, held at the largest value instead of wrapping.
uint64_t ksptchutl_add_sat(uint64_t a, uint64_t b);
