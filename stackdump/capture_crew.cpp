#include "capture_crew.h"

namespace stackpeek {

namespace {
// Enough for the walks, which run at the meeting when the capture could
// not start a walker of their own.
constexpr SIZE_T kMemberStack = 1 << 20;
}  // namespace

CaptureCrew::CaptureCrew(std::function<void(int, int)> work, std::function<void()> at_meeting)
    : work_(std::move(work)), at_meeting_(std::move(at_meeting)) {}

CaptureCrew::~CaptureCrew() {
  // Members that were made ready but never run are let go without work.
  if (start_ && !threads_.empty()) {
    members_ = 0;
    SetEvent(start_.get());
    WaitForMembers();
  }
}

void CaptureCrew::WaitForMembers() {
  std::vector<HANDLE> waits;
  for (const common::Handle& t : threads_) waits.push_back(t.get());
  WaitForMultipleObjects(DWORD(waits.size()), waits.data(), TRUE, INFINITE);
  threads_.clear();
}

int CaptureCrew::Prepare(int wanted) {
  members_ = 1;
  if (wanted > MAXIMUM_WAIT_OBJECTS) wanted = MAXIMUM_WAIT_OBJECTS;
  if (wanted <= 1) return members_;
  start_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  go_.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  if (!start_ || !go_) return members_;
  starts_.resize(size_t(wanted));
  threads_.reserve(size_t(wanted));
  for (int m = 1; m < wanted; ++m) {
    starts_[size_t(m)] = {this, m};
    HANDLE t = CreateThread(nullptr, kMemberStack, MemberMain, &starts_[size_t(m)],
                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!t) break;  // the crew is smaller, the shares larger
    threads_.emplace_back(t);
  }
  members_ = int(threads_.size()) + 1;
  return members_;
}

void CaptureCrew::Run() {
  arriving_ = members_;
  if (threads_.empty()) {
    work_(0, 0);
    at_meeting_();
    work_(0, 1);
    return;
  }
  SetEvent(start_.get());
  Member(0);
  WaitForMembers();
}

DWORD WINAPI CaptureCrew::MemberMain(void* param) {
  Start* start = static_cast<Start*>(param);
  CaptureCrew* crew = start->crew;
  WaitForSingleObject(crew->start_.get(), INFINITE);
  if (start->member < crew->members_) crew->Member(start->member);
  return 0;
}

void CaptureCrew::Member(int member) {
  work_(member, 0);
  Meet();
  work_(member, 1);
}

void CaptureCrew::Meet() {
  if (InterlockedDecrement(&arriving_) == 0) {
    at_meeting_();
    SetEvent(go_.get());
  } else {
    WaitForSingleObject(go_.get(), INFINITE);
  }
}

}  // namespace stackpeek
