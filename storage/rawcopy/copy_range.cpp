#include "copy_range.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>

#include "common/handle.h"
namespace rawcopy {

namespace {

// Between files the working buffer is cut into this many slots: a reader
// thread fills them in turn while this thread writes the ones filled, so
// that a read and a write are in flight together. Four slots of the 2 MB
// buffer measured faster than eight smaller or larger ones: each transfer
// is large enough to cost little per call, and the ring small enough to
// stay in the processor's caches.
constexpr size_t kSlots = 4;
constexpr size_t kRefillSlots = kSlots / 2;
// Below this a slot is not worth a thread.
constexpr size_t kSmallestSlot = 16 * 1024;

int WriteResult() { return errno == ENOSPC ? kCopyTargetFull : kCopyWriteError; }

int CopyOneByOne(StreamHandle* in, StreamHandle* out, void* buffer, size_t buffer_size, uint64_t limit,
                 uint64_t* total) {
  uint64_t left = limit;
  size_t b = buffer_size;
  while (left != 0) {
    if (left != kUnknownSize) b = static_cast<size_t>(std::min<uint64_t>(b, left));
    size_t n = b;
    int64_t r = ReadStream(in, buffer, n);
    if (r < 0) return kCopyReadError;
    if (r == 0) return kCopyEndOfInput;
    errno = 0;
    int64_t w = WriteStream(out, buffer, static_cast<size_t>(r));
    if (w > 0) *total += static_cast<uint64_t>(w);
    if (w != r) return WriteResult();
    if (static_cast<size_t>(r) < n) return kCopyEndOfInput;
    if (left != kUnknownSize) left -= static_cast<uint64_t>(r);
  }
  return kCopyLimitReached;
}

// Slots handed between the two threads: a count of slots filled and one of
// slots written, guarded by a slim lock (waits on it stay in user space
// where the system allows, unlike waits on kernel objects).
class SlotCounts {
 public:
  // The reader: waits until slot number n (counting from 0) is free.
  // A reader that found every slot full sleeps until half of them are
  // free, so that it is woken once for several slots, not for each one.
  void WaitFree(uint64_t n) {
    AcquireSRWLockExclusive(&lock_);
    if (!stop_ && n >= written_ + kSlots) {
      while (!stop_ && n + kRefillSlots > written_ + kSlots) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    }
    ReleaseSRWLockExclusive(&lock_);
  }
  // The writer: waits until slot number n has been filled.
  void WaitFilled(uint64_t n) {
    AcquireSRWLockExclusive(&lock_);
    while (n >= filled_) SleepConditionVariableSRW(&changed_, &lock_, INFINITE, 0);
    ReleaseSRWLockExclusive(&lock_);
  }
  void Filled() { Change(&filled_); }
  void Written() { Change(&written_); }
  void Stop() {
    AcquireSRWLockExclusive(&lock_);
    stop_ = true;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&changed_);
  }
  bool stopped() {
    AcquireSRWLockShared(&lock_);
    bool s = stop_;
    ReleaseSRWLockShared(&lock_);
    return s;
  }

 private:
  void Change(uint64_t* count) {
    AcquireSRWLockExclusive(&lock_);
    ++*count;
    ReleaseSRWLockExclusive(&lock_);
    WakeAllConditionVariable(&changed_);
  }
  SRWLOCK lock_ = SRWLOCK_INIT;
  CONDITION_VARIABLE changed_ = CONDITION_VARIABLE_INIT;
  uint64_t filled_ = 0;
  uint64_t written_ = 0;
  bool stop_ = false;
};

// CopyOneByOne's results from the same reads and writes, in slot-sized
// pieces, with the reads done ahead by a thread of their own.
class PipelinedCopy {
 public:
  PipelinedCopy(StreamHandle* in, StreamHandle* out, void* buffer, size_t buffer_size, uint64_t limit)
      : in_(in), out_(out), base_(static_cast<unsigned char*>(buffer)), slot_size_(buffer_size / kSlots),
        limit_(limit) {}

  // -2 when no reader thread could be started (nothing was read then).
  int Run(uint64_t* total) {
    common::Handle reader(CreateThread(nullptr, 0, ReaderMain, this, 0, nullptr));
    if (!reader.valid()) return kNotStarted;
    int result = WriteFilledSlots(total);
    counts_.Stop();  // wakes a reader waiting for a slot
    WaitForSingleObject(reader.get(), INFINITE);
    return result;
  }

  static constexpr int kNotStarted = -100;

 private:
  struct Slot {
    size_t asked = 0;
    int64_t got = 0;
    bool limit_reached = false;
  };

  unsigned char* SlotData(size_t i) { return base_ + i * slot_size_; }

  static DWORD WINAPI ReaderMain(LPVOID self) {
    static_cast<PipelinedCopy*>(self)->ReadSlots();
    return 0;
  }

  void ReadSlots() {
    uint64_t left = limit_;
    for (uint64_t n = 0;; ++n) {
      counts_.WaitFree(n);
      if (counts_.stopped()) return;
      size_t i = static_cast<size_t>(n % kSlots);
      Slot& s = slots_[i];
      s = Slot();
      if (left == 0) {
        s.limit_reached = true;
        counts_.Filled();
        return;
      }
      s.asked = left == kUnknownSize ? slot_size_ : static_cast<size_t>(std::min<uint64_t>(slot_size_, left));
      s.got = ReadStream(in_, SlotData(i), s.asked);
      counts_.Filled();
      if (s.got <= 0 || static_cast<size_t>(s.got) < s.asked) return;
      if (left != kUnknownSize) left -= static_cast<uint64_t>(s.got);
    }
  }

  int WriteFilledSlots(uint64_t* total) {
    for (uint64_t n = 0;; ++n) {
      counts_.WaitFilled(n);
      size_t i = static_cast<size_t>(n % kSlots);
      const Slot& s = slots_[i];
      if (s.limit_reached) return kCopyLimitReached;
      if (s.got < 0) return kCopyReadError;
      if (s.got == 0) return kCopyEndOfInput;
      errno = 0;
      int64_t w = WriteStream(out_, SlotData(i), static_cast<size_t>(s.got));
      if (w > 0) *total += static_cast<uint64_t>(w);
      if (w != s.got) return WriteResult();
      if (static_cast<size_t>(s.got) < s.asked) return kCopyEndOfInput;
      counts_.Written();
    }
  }

  StreamHandle* in_;
  StreamHandle* out_;
  unsigned char* base_;
  size_t slot_size_;
  uint64_t limit_;
  Slot slots_[kSlots];
  SlotCounts counts_;
};

}  // namespace

int CopyRange(StreamHandle* in, StreamHandle* out, void* buffer, size_t buffer_size, uint64_t limit,
              uint64_t* copied, uint64_t size_hint) {
  uint64_t total = 0;
  int result = PipelinedCopy::kNotStarted;
  // Devices move through overlapped transfers that complete on this thread.
  // A small file takes one read and one write: a thread would cost more
  // than it saves.
  bool small = size_hint != kUnknownSize && size_hint < buffer_size;
  if (!small && !in->is_device && !out->is_device && buffer_size / kSlots >= kSmallestSlot) {
    PipelinedCopy pipeline(in, out, buffer, buffer_size, limit);
    result = pipeline.Run(&total);
  }
  if (result == PipelinedCopy::kNotStarted) result = CopyOneByOne(in, out, buffer, buffer_size, limit, &total);
  if (copied != nullptr) *copied = total;
  return result;
}

}  // namespace rawcopy
