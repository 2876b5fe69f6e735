// The store phase's search for the array in a built library of arbitrary
// bytes, with no data files to store. The search must find the first
// marker that has its four header words, read those words, and write
// nothing outside the array it found.
#include <stdio.h>
#include <string.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dataembed.h"
#include "fake_zpi.h"

namespace {

const uint8_t kMarker[16] = {0xDD, 0xDE, 0xC6, 0x97, 0xAC, 0xD7, 0xE8, 0xAE,
                             0x00, 0x00, 0xA8, 0xED, 0x01, 0x00, 0x00, 0x00};

uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

bool Has(const std::string &out, const std::string &text) { return out.find(text) != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fake_zpi::Reset();
  fake_zpi::PutFile("lib.bin", std::vector<uint8_t>(data, data + size));
  fake_zpi::PutDirectory("s", {});
  const void *hit = memmem(data, size, kMarker, sizeof kMarker);
  size_t at = hit ? (size_t)(static_cast<const uint8_t *>(hit) - data) : size;
  bool found = hit != nullptr && size - at >= 32;

  char prog[] = "dataembed", phase[] = "-s", lib[] = "lib.bin", list[] = "s";
  char *argv[] = {prog, phase, lib, list, nullptr};
  int code = 0;
  try {
    dataembedStore(4, argv);
  } catch (const fake_zpi::Exit &e) {
    code = e.code;
  }
  const std::string &out = fake_zpi::Output();
  if (Has(out, "marker not found") == found) __builtin_trap();
  if (found) {
    uint32_t version = Le32(data + at + 16), reserved = Le32(data + at + 24), words = Le32(data + at + 28);
    char line[128];
    snprintf(line, sizeof line, "version mismatch actual=%X ", version);
    if ((version != vsnnum) != Has(out, line)) __builtin_trap();
    // An array without room for its own header words, or reaching past
    // the end of the file, is refused.
    bool room = reserved == 0 && words >= 8 && at + 4 * (uint64_t)words <= size;
    if (version == vsnnum && room != (code == 0)) __builtin_trap();
  } else if (code == 0) {
    __builtin_trap();
  }
  // The only write of an empty store is the store version in the header.
  for (const fake_zpi::Write &w : fake_zpi::Writes()) {
    if (w.size == 0) continue;
    if (!found || w.offset != at + 20 || w.size != 4) __builtin_trap();
  }
  if (fake_zpi::File("lib.bin").size() != size) __builtin_trap();
  if (code == 0 && (fake_zpi::LiveBlocks() != 0 || fake_zpi::OpenHandles() != 0)) __builtin_trap();
  fake_zpi::Reset();
  return 0;
}
