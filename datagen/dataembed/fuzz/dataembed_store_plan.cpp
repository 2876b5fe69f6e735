// The store phase's planning and writing on a library whose array and
// data files the input describes: the files' names, contents and the
// sizes their listing reports (a file may have grown, shrunk or gone
// since the create phase), the array's header words and where it lies.
// Every write must stay inside the array, and a store that succeeds must
// leave records a lookup can follow to each file's exact contents.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dataembed.h"
#include "fake_zpi.h"

namespace {

const uint8_t kMarker[16] = {0xDD, 0xDE, 0xC6, 0x97, 0xAC, 0xD7, 0xE8, 0xAE,
                             0x00, 0x00, 0xA8, 0xED, 0x01, 0x00, 0x00, 0x00};
const char *const kSkipped[] = {".", "..", ".bld_path", "old", "memtrove", "qv", "zpiicus", "k4data"};

uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

void Put32(std::vector<uint8_t> &b, uint32_t v) {
  for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
}

// A file name as a directory could hold it.
std::string Name(FuzzedDataProvider &in, size_t i) {
  std::string raw = in.ConsumeRandomLengthString(12), name;
  for (char c : raw) {
    if (c == 0) continue;
    name += strchr("\\/:*?\"<>|", c) ? '_' : c;
  }
  return name.empty() ? "f" + std::to_string(i) : name;
}

// The order of the generated lookup: case folded, ties by bytes.
bool LookupBefore(const std::string &a, const std::string &b) {
  int c = strcasecmp(a.c_str(), b.c_str());
  return c != 0 ? c < 0 : strcmp(a.c_str(), b.c_str()) < 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzedDataProvider in(data, size);
  fake_zpi::Reset();

  // The data files, as listed and as they are when the store reads them.
  std::map<std::string, fake_zpi::Listed> listing;
  std::map<std::string, std::vector<uint8_t>> contents;  // by catalog name
  size_t files = in.ConsumeIntegralInRange<size_t>(0, 6);
  for (size_t i = 0; i < files; i++) {
    std::string name = Name(in, i);
    bool taken = false;
    for (const auto &l : listing) taken = taken || strcasecmp(l.first.c_str(), name.c_str()) == 0;
    size_t length = in.ConsumeIntegralInRange<size_t>(0, 3000);
    int drift = in.ConsumeIntegralInRange<int>(0, 18);  // listed minus actual size
    bool gone = in.ConsumeIntegralInRange<int>(0, 15) == 15;
    uint8_t seed = in.ConsumeIntegral<uint8_t>();
    if (taken) continue;
    drift = drift <= 9 ? drift : 9 - drift;  // 0 (the input ran out), 1..9, -1..-9
    if (drift > 3 || drift < -3) drift = 0;
    std::vector<uint8_t> bytes(length);
    for (size_t k = 0; k < length; k++) bytes[k] = (uint8_t)(seed + 31 * k + (k >> 7));
    listing[name] = {(uint32_t)std::max<long>(0, (long)length + drift)};
    bool skipped = false;
    for (const char *s : kSkipped) skipped = skipped || name == s;
    if (skipped) continue;
    if (!gone) fake_zpi::PutFile("s\\" + name, bytes);
    contents["s\\" + name] = bytes;
  }
  fake_zpi::PutDirectory("s", listing);

  // The array the create phase reserved, mostly with the right words.
  uint32_t count = (uint32_t)contents.size();
  uint64_t names = 0, need_contents = 0;
  for (const auto &c : contents) names += c.first.size() + 1;
  for (const auto &l : listing)
    if (contents.count("s\\" + l.first)) need_contents += dataembedRound8(l.second.size);
  uint64_t need = 32 + 16 * (uint64_t)count + dataembedRound8(names) + need_contents;
  // Each choice reads 0 (the input ran out) as the right value.
  uint32_t version = in.ConsumeIntegralInRange<int>(0, 15) == 15 ? in.ConsumeIntegral<uint32_t>() : vsnnum;
  uint32_t reserved = in.ConsumeIntegralInRange<int>(0, 15) == 15 ? in.ConsumeIntegralInRange<uint32_t>(0, 8) : count;
  int extra = in.ConsumeIntegralInRange<int>(0, 44);
  uint32_t words = (uint32_t)((need + 3) / 4) + (extra <= 40 ? extra : 40 - extra);
  if (in.ConsumeIntegralInRange<int>(0, 31) == 31) words = in.ConsumeIntegral<uint32_t>();
  size_t before = in.ConsumeIntegralInRange<size_t>(0, 2100);
  size_t area = std::min<uint64_t>(4 * (uint64_t)words, 1 << 16);
  if (in.ConsumeIntegralInRange<int>(0, 15) == 15) area = in.ConsumeIntegralInRange<size_t>(0, area);
  size_t after = in.ConsumeIntegralInRange<size_t>(0, 64);

  std::vector<uint8_t> lib;
  for (size_t i = 0; i < before; i++) lib.push_back((uint8_t)(i * 7 + 1) == 0xDD ? 0x11 : (uint8_t)(i * 7 + 1));
  size_t at = lib.size();
  lib.insert(lib.end(), kMarker, kMarker + 16);
  Put32(lib, version);
  Put32(lib, 0);
  Put32(lib, reserved);
  Put32(lib, words);
  if (area > 32) lib.resize(at + area, 0);
  lib.insert(lib.end(), after, 0x5A);
  const std::vector<uint8_t> original = lib;
  fake_zpi::PutFile("lib.bin", lib);

  char prog[] = "dataembed", phase[] = "-s", libname[] = "lib.bin", list[] = "s";
  char *argv[] = {prog, phase, libname, list, nullptr};
  int code = 0;
  try {
    dataembedStore(4, argv);
  } catch (const fake_zpi::Exit &e) {
    code = e.code;
  }

  const std::vector<uint8_t> &got = fake_zpi::File("lib.bin");
  if (got.size() != original.size()) __builtin_trap();  // the library never grows
  uint64_t end = at + 4 * (uint64_t)words;
  for (const fake_zpi::Write &w : fake_zpi::Writes()) {
    if (w.path != "lib.bin") __builtin_trap();
    if (w.size == 0) continue;
    bool version_word = w.offset == at + 20 && w.size == 4;
    if (!version_word && (w.offset < at + 32 || w.offset + w.size > end)) __builtin_trap();
  }
  if (code != 0) {
    // Nothing here fails half way (no read or write error): every refusal
    // comes before the first write, whatever changed since the listing.
    if (got != original) __builtin_trap();
    fake_zpi::Reset();
    return 0;
  }
  if (fake_zpi::LiveBlocks() != 0 || fake_zpi::OpenHandles() != 0) __builtin_trap();

  // Follow the records as the generated lookup does.
  if (version != vsnnum || reserved != count || Le32(&got[at + 20]) != vsnnum) __builtin_trap();
  const uint8_t *base = &got[at + 32];
  uint64_t room = 4 * (uint64_t)words - 32;
  std::string last;
  for (uint32_t k = 0; k < count; k++) {
    const uint8_t *rec = base + 16 * k;
    uint32_t off = Le32(rec), name_at = Le32(rec + 4), length = Le32(rec + 8);
    if (Le32(rec + 12) != 0 || name_at >= room) __builtin_trap();
    const void *nul = memchr(base + name_at, 0, room - name_at);
    if (nul == nullptr) __builtin_trap();
    std::string name(reinterpret_cast<const char *>(base + name_at));
    auto it = contents.find(name);
    if (it == contents.end() || it->second.size() != length) __builtin_trap();
    // Contents fill the array up to its last byte without the padding of
    // the last one, so an empty file after it may point at most 7 bytes
    // past the end; nothing is read there.
    if (off % 8 != 0 || off > room + 7 || (length > 0 && (off > room || length > room - off))) __builtin_trap();
    if (length && memcmp(base + off, it->second.data(), length) != 0) __builtin_trap();
    if (k > 0 && LookupBefore(name, last)) __builtin_trap();
    last = name;
  }
  // Outside the array the library is as it was.
  if (memcmp(got.data(), original.data(), at + 20) != 0) __builtin_trap();
  if (end < got.size() && memcmp(got.data() + end, original.data() + end, got.size() - end) != 0) __builtin_trap();
  fake_zpi::Reset();
  return 0;
}
