// The threads that make a capture's calls side by side.
//
// Every call on a thread of another process (suspension, register read,
// memory read, resumption) is a round trip to the system; under Wine, to
// its server, and much of each is spent waiting for the answer. A second
// thread of our own, with its own share of the target's threads, keeps
// the server busy in those waits, so each target thread stands for less
// of the time. The crew meets once: every member has stopped
// its share and read their registers before any member lets a thread run
// again, which keeps the one instant at which the whole process stands.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "common/handle.h"

namespace stackpeek {

class CaptureCrew {
 public:
  // work(member, half): half 0 is everything before the meeting, half 1
  // everything after it. at_meeting runs once, on the last member to
  // arrive, while the others wait.
  CaptureCrew(std::function<void(int, int)> work, std::function<void()> at_meeting);
  ~CaptureCrew();
  CaptureCrew(const CaptureCrew&) = delete;
  CaptureCrew& operator=(const CaptureCrew&) = delete;

  // Makes ready up to `wanted` members (the caller's thread is the first)
  // before anything is stopped; gives how many are ready, at least 1.
  int Prepare(int wanted);
  // Runs every member's work and returns when all are done.
  void Run();

 private:
  static DWORD WINAPI MemberMain(void* param);
  void Member(int member);
  void Meet();

  struct Start {
    CaptureCrew* crew;
    int member;
  };
  std::function<void(int, int)> work_;
  std::function<void()> at_meeting_;
  common::Handle start_;  // manual reset: the members begin
  common::Handle go_;     // manual reset: the meeting is over
  volatile LONG arriving_ = 0;
  int members_ = 1;
  std::vector<Start> starts_;
  std::vector<common::Handle> threads_;  // members 1..; member 0 is the caller
  void WaitForMembers();
};

}  // namespace stackpeek
