// Which threads a run reports, freezes and thaws.
#pragma once

#include <cstdint>

namespace stackpeek {

struct ThreadSelection {
  bool every = true;  // no -t, or a -t word that matched no thread
  uint64_t tid = 0;   // else the id asked for, or the one its name found; 0: none yet
  bool Chooses(uint32_t thread_id) const { return every || tid == thread_id; }
  // A -t word that is no number: a thread name must choose the thread.
  bool NeedsName() const { return !every && tid == 0; }
  // A -t word: the value of its leading digits (0 when there are none).
  static ThreadSelection Of(uint64_t id) { return ThreadSelection{false, id}; }
};

}  // namespace stackpeek
