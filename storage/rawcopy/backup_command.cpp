// Backup: one file or device onto a series of disks, as pieces <name>.000,
// <name>.001 ... filled until each disk is full.
#include <algorithm>
#include <cstdio>
#include <string>

#include "commands.h"
#include "enter_wait.h"
#include "file_identity.h"
#include "piece_format.h"
#include "stream.h"

namespace rawcopy {

namespace {

class Backup {
 public:
  Backup(const Job& job)
      : job_(job), buffer_(static_cast<unsigned char*>(job.buffer)) {}

  int Run() {
    std::string base = job_.source.is_device ? std::string() : StoredNameOf(LastComponent(job_.source.text));
    prefix_ = BackupPiecePrefix(job_.destination.text, base);
    stored_name_ = base;
    if (OpenStream(&source_, job_.source.text, true, false) != 0 || GetSourceTime(source_, &time_) != 0) {
      return Finish(kExitSource);
    }
    total_ = StreamSize(source_);
    if (source_.is_device) {
      // What will actually be read: from the start position to the end.
      if (total_ == kUnknownSize) return Finish(kExitSource);
      total_ = total_ > source_.position ? total_ - source_.position : 0;
    }
    printf("\nBacking up file %s\n", job_.source.text.c_str());
    printf("Insert first backup disk and press enter...");
    if (!WaitForEnter()) return Finish(kExitDestination);
    for (;;) {
      int64_t got = ReadStream(&source_, buffer_, job_.buffer_size);
      if (got < 0) return Finish(kExitSource);
      if (got == 0) break;
      int r = WriteChunk(buffer_, static_cast<size_t>(got));
      if (r != 0) return Finish(r);
    }
    // An empty source still leaves piece 000 with its header.
    if (pieces_ == 0 && OpenNextPiece() != 0) return Finish(kExitDestination);
    if (SetStreamTimes(piece_, time_) != 0) return Finish(kExitDestination);
    return Finish(kExitOk);
  }

 private:
  int Finish(int result) {
    CloseStream(&piece_);
    CloseStream(&source_);
    return result;
  }

  // True unless name is an entry of the disk that leads somewhere else.
  bool IsFileOnTheDisk(const std::string& name) const {
    return job_.destination.is_device || name.size() >= MAX_PATH || !common::IsLinkElsewhere(name);
  }

  int OpenNextPiece() {
    if (pieces_ > kLastPieceNumber) return kExitDestination;
    std::string name = PieceName(prefix_, pieces_);
    // A disk that holds the source can give a piece the source's own name
    // (DATA.000 backed up onto its own drive): opening it would empty the
    // source, and every byte written would be read again. A source named as
    // a device can be such a file as well ("\\.\A:\RAWFILE.000").
    if (IsSameFile(source_.handle.get(), name)) return CopyOntoItself();
    // A piece is a file on the disk. A name there that is a link leads the
    // write somewhere else (out of the disk, or onto another file on it): the
    // backup would not be on the disk, and that file would be lost.
    if (!IsFileOnTheDisk(name)) {
      printf("RAWCOPY - Unable to open output file %s.\n", name.c_str());
      return kExitDestination;
    }
    if (OpenStream(&piece_, name, false, false) != 0) return kExitDestination;
    piece_data_ = 0;
    if (pieces_ == 0) {
      std::string header = EncodePieceHeader(total_, stored_name_);
      if (WriteStream(&piece_, header.data(), header.size()) != static_cast<int64_t>(header.size())) {
        return kExitDestination;
      }
    }
    ++pieces_;
    return 0;
  }

  // Writes one chunk, halving the request after each short write; a short
  // write of one byte means the disk is full and the next disk is asked for.
  int WriteChunk(const unsigned char* data, size_t length) {
    size_t request = length;
    size_t done = 0;
    while (done < length) {
      if (!StreamIsOpen(piece_)) {
        int r = OpenNextPiece();
        if (r != 0) return r;
      }
      size_t want = std::min(request, length - done);
      int64_t wrote = WriteStream(&piece_, data + done, want);
      if (wrote < 0) wrote = 0;
      done += static_cast<size_t>(wrote);
      piece_data_ += static_cast<uint64_t>(wrote);
      if (static_cast<size_t>(wrote) == want) continue;
      if (want > 1) {
        request = want / 2;
        continue;
      }
      if (piece_data_ == 0 && pieces_ > 1) {
        // The disk in the drive is still the full one: the piece took
        // nothing, and its number goes to the next disk.
        CloseStream(&piece_);
        --pieces_;
        DeleteFileA(PieceName(prefix_, pieces_).c_str());
      } else {
        if (SetStreamTimes(piece_, time_) != 0) return kExitDestination;
        CloseStream(&piece_);
      }
      printf("Insert next backup disk (#%d) and press enter...", static_cast<int>(pieces_ + 1));
      if (!WaitForEnter()) return kExitDestination;
      request = length - done;
    }
    return 0;
  }

  const Job& job_;
  unsigned char* buffer_;
  StreamHandle source_;
  StreamHandle piece_;
  FILETIME time_{};
  uint64_t total_ = 0;
  std::string prefix_;
  std::string stored_name_;
  unsigned pieces_ = 0;      // opened so far
  uint64_t piece_data_ = 0;  // bytes of data in the open piece
};

}  // namespace

int BackupToDisks(const Job& job) { return Backup(job).Run(); }

}  // namespace rawcopy
