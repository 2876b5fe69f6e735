// The order of the calls that stop the target's threads, read them and let
// them run again.
//
// A thread is stopped from its own suspension to its own resumption, so
// that span, not the whole capture, is what a thread feels. Every thread
// is suspended, and its registers read (which waits until it really
// stands), before the first one runs again: that is the one instant at
// which the whole process stands still. A stack can be read at any time
// while its thread stands; so the stacks of the first third are read
// while the rest are still being suspended, and those of the others just
// before each runs again. The first threads suspended are the first
// resumed, so no thread waits through much more than half of the time all
// the calls take. (Under Wine a suspension, a stack read and a resumption
// cost about the same; reading the registers of a standing thread costs
// less, which is why the split is at a third and not at half.)
//
// The capture run walks every stack from its copy while the threads still
// stand and reads the names at that instant, so it reads all the stacks
// before it: PlanShares with all_stacks_early.
#pragma once

#include <vector>

namespace stackpeek {

enum class CaptureCall : unsigned char {
  kSuspend,
  kReadContext,
  kReadStack,
  kAllStopped,  // no call: every thread stands
  kResume,
};

struct CaptureStep {
  CaptureCall call;
  int thread;  // -1 for kAllStopped
};

// The stacks read before every thread stands: a third of them.
int StacksReadWhileSuspending(int threads);

// The calls for threads 0..threads-1, each once, in the order to make
// them; the stacks of threads 0..early-1 are read before kAllStopped.
std::vector<CaptureStep> PlanCapture(int threads, int early);

// The plans of a capture crew of `members`: member m takes an unbroken run
// of the thread list and plans it as a capture of its own, each with its
// kAllStopped. With all_stacks_early every stack is read before it.
std::vector<std::vector<CaptureStep>> PlanShares(int threads, int members, bool all_stacks_early);

}  // namespace stackpeek
