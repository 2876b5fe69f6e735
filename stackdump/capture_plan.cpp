#include "capture_plan.h"

#include <cstddef>
#include <cstdint>

namespace stackpeek {

namespace {
constexpr int kContextLag = 2;
}  // namespace

int StacksReadWhileSuspending(int threads) { return threads < 0 ? 0 : (threads + 2) / 3; }

std::vector<CaptureStep> PlanCapture(int threads, int early) {
  if (threads < 0) threads = 0;
  if (early < 0) early = 0;
  if (early > threads) early = threads;
  std::vector<CaptureStep> steps;
  steps.reserve(std::size_t(threads) * 4 + 1);
  auto add = [&steps](CaptureCall call, int first, int end) {
    for (int i = first; i < end; ++i) steps.push_back({call, i});
  };
  // The early third: suspended, then read whole. By the time its first
  // context is read the others of the third have been suspended, so no read
  // waits for a thread still on its way to standing.
  add(CaptureCall::kSuspend, 0, early);
  for (int i = 0; i < early; ++i) {
    steps.push_back({CaptureCall::kReadContext, i});
    steps.push_back({CaptureCall::kReadStack, i});
  }
  // The rest: suspended, and the registers of each read two suspensions
  // later, by when it has mostly come to stand; so each is known to stand
  // before any thread runs again.
  for (int i = early; i < threads; ++i) {
    steps.push_back({CaptureCall::kSuspend, i});
    if (i - kContextLag >= early) steps.push_back({CaptureCall::kReadContext, i - kContextLag});
  }
  for (int i = threads - kContextLag; i < threads; ++i) {
    if (i >= early) steps.push_back({CaptureCall::kReadContext, i});
  }
  steps.push_back({CaptureCall::kAllStopped, -1});
  // In the order of suspension: the early third at once, the rest each
  // after its stack is read.
  add(CaptureCall::kResume, 0, early);
  for (int i = early; i < threads; ++i) {
    steps.push_back({CaptureCall::kReadStack, i});
    steps.push_back({CaptureCall::kResume, i});
  }
  return steps;
}

std::vector<std::vector<CaptureStep>> PlanShares(int threads, int members, bool all_stacks_early) {
  if (threads < 0) threads = 0;
  if (members < 1) members = 1;
  std::vector<std::vector<CaptureStep>> plans(static_cast<size_t>(members));
  for (int m = 0; m < members; ++m) {
    int first = int(int64_t(threads) * m / members);
    int end = int(int64_t(threads) * (m + 1) / members);
    int share = end - first;
    plans[size_t(m)] = PlanCapture(share, all_stacks_early ? share : StacksReadWhileSuspending(share));
    for (CaptureStep& step : plans[size_t(m)]) {
      if (step.thread >= 0) step.thread += first;
    }
  }
  return plans;
}

}  // namespace stackpeek
