// The header of piece 000 as a restore reads it from a disk. The input is
// the length of the output folder (two bytes, little-endian, below 512)
// followed by the piece's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "path_parts.h"
#include "piece_format.h"

namespace {

struct Piece {
  const uint8_t* data;
  size_t size;
  size_t at;
};

bool ReadPiece(void* context, void* buf, size_t n) {
  auto* p = static_cast<Piece*>(context);
  if (p->size - p->at < n) {
    p->at = p->size;
    return false;
  }
  std::memcpy(buf, p->data + p->at, n);
  p->at += n;
  return true;
}

uint64_t U64At(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  size_t dir_length = (data[0] | (data[1] << 8)) & 0x1FF;
  Piece piece{data + 2, size - 2, 0};
  rawcopy::PieceHeader header;
  rawcopy::HeaderStatus status = rawcopy::ReadPieceHeader(ReadPiece, &piece, dir_length, &header);
  if (piece.at > piece.size) __builtin_trap();
  if (status == rawcopy::HeaderStatus::kReadFailed) return 0;
  // Past the read failures the fixed part is all there.
  if (piece.size < rawcopy::kPieceHeaderFixed) __builtin_trap();
  uint64_t length = U64At(piece.data + 8);
  if (status == rawcopy::HeaderStatus::kNameTooLong) {
    if (piece.at != rawcopy::kPieceHeaderFixed) __builtin_trap();  // no name byte read
    return 0;
  }
  // The name was read, so its length was in bounds.
  if (length > rawcopy::kStoredNameMax) __builtin_trap();
  if (piece.at != rawcopy::kPieceHeaderFixed + length) __builtin_trap();
  if (status == rawcopy::HeaderStatus::kBadName) return 0;
  if (status != rawcopy::HeaderStatus::kOk) __builtin_trap();

  const std::string& name = header.name;
  if (header.total != U64At(piece.data)) __builtin_trap();
  if (name.size() != length) __builtin_trap();
  if (std::memcmp(name.data(), piece.data + rawcopy::kPieceHeaderFixed, name.size()) != 0) __builtin_trap();
  if (!name.empty() && !rawcopy::IsPlainFileName(name)) __builtin_trap();
  size_t used = name.empty() ? std::strlen(rawcopy::kRawFileName) : name.size();
  if (dir_length + used > rawcopy::kRestorePathMax) __builtin_trap();
  // The output file stays inside the output folder.
  std::string out_dir(dir_length == 0 ? 1 : dir_length, 'd');
  out_dir.back() = '\\';
  if (!name.empty() && rawcopy::LastComponent(out_dir + name) != name) __builtin_trap();
  // What a backup writes for this name reads back as the same header.
  if (rawcopy::EncodePieceHeader(header.total, name) != std::string(reinterpret_cast<const char*>(piece.data), piece.at)) {
    __builtin_trap();
  }
  return 0;
}
