// The seven entry points. They are exported by ordinal only (see the .def
// files), so nothing here carries an export attribute.
#include "drximr.h"
#include "internal.h"
#include "standin.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

namespace drximr {
namespace {

// Fixed offsets 33, 65, 208 and 216 with a total of 224 make any change to the struct fail the
// build instead of moving fields under the callers.
static_assert(sizeof(DrxImrRecord) == DRXIMR_RECORD_SIZE, "record head is 224 bytes");
static_assert(offsetof(DrxImrRecord, status) == 33 && offsetof(DrxImrRecord, device) == 65 &&
                  offsetof(DrxImrRecord, size_mb) == 208 && offsetof(DrxImrRecord, state) == 216,
              "record layout shared with the callers");

// 2 is neither DRXIMR_FILLED nor DRXIMR_NO_MORE, so callers see it as an error.
const int kError = 2;

// A walk over the table as it was read by stamp_first.
struct Session {
  // Kept so that stamp_run on this session edits the same file the walk read.
  std::string table_path;
  // Copies, because the DiskTable in stamp_first is destroyed when it returns.
  std::vector<Partition> partitions;
  // Filled once by stamp_first and read by stamp_generate_name; stamps that stamp_run adds later
  // are not added here.
  std::set<std::string> stamps;  // those of the partitions
  // Index of the partition the next stamp_next fills.
  size_t cursor = 0;
};

// Callers replace sessions without closing them; all of them end with the
// process.
std::vector<std::unique_ptr<Session>>& Sessions() {
  // Each session lives here until stamp_close erases it or the process ends.
  static std::vector<std::unique_ptr<Session>> sessions;
  return sessions;
}

// Handles are compared by address with live sessions only, so a closed, stale or foreign pointer
// gives null and is never dereferenced.
Session* Find(void* handle) {
  for (auto& s : Sessions())
    if (s.get() == handle) return s.get();
  return nullptr;
}

std::string Bounded(const char* text, size_t max) {
  if (text == nullptr) return "";
  // strnlen reads at most max + 1 bytes of an unterminated text; a longer text is cut to max, e.g.
  // 100 characters with max 64 keep 64.
  size_t n = strnlen(text, max + 1);
  return std::string(text, n > max ? max : n);
}

void CopyField(char* field, size_t size, const std::string& text) {
  // size must be at least 1; at most size - 1 bytes are copied and a terminator always follows, so
  // a 40-character stamp in the 33-byte label keeps 32.
  size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(field, text.data(), n);
  field[n] = 0;
}

void Fill(DrxImrRecord* r, const Partition& p) {
  // Zeroing first clears reserved and every field's tail, and touches only the record's 224 bytes.
  memset(r, 0, sizeof *r);
  CopyField(r->label, sizeof r->label, p.stamp);
  CopyField(r->device, sizeof r->device, p.device);
  r->size_mb = p.size_mb;
  // Busy outranks a stamp and a stamp outranks data, so a stamped data partition reports
  // DRXIMR_STATE_STAMPED.
  if (p.kind == Kind::kBusy) {
    r->state = DRXIMR_STATE_NOT_AVAILABLE;
    CopyField(r->status, sizeof r->status, "Not available");
  } else if (!p.stamp.empty()) {
    r->state = DRXIMR_STATE_STAMPED;
    CopyField(r->status, sizeof r->status, "Stamped");
  } else if (p.kind == Kind::kData) {
    r->state = DRXIMR_STATE_EXISTING_DATA;
    CopyField(r->status, sizeof r->status, "Existing data");
  } else {
    r->state = DRXIMR_STATE_FREE;
    CopyField(r->status, sizeof r->status, "Unstamped");
  }
}

int Fail(const std::string& text, int result) {
  SetError(text);
  return result;
}

// When the failure setting names this entry point, the error text is set as for a real failure and
// the caller returns its usual failure code.
bool Injected(const char* entry) {
  if (!drx_standin_fail(entry)) return false;
  SetError(std::string(entry) + ": injected failure");
  return true;
}

// Checks the whole vector against the table and applies it there; the
// caller saves the table only when this succeeds.
bool Apply(DiskTable* table, int argc, char** argv, std::string* error) {
  std::vector<std::string> args;
  // argv[0], the program name, is skipped; each argument is cut to 4096 characters.
  for (int i = 1; i < argc; i++) args.push_back(Bounded(argv[i], 4096));
  if (args.empty() || (args[0] != "-add" && args[0] != "-delete")) {
    *error = "Usage: diskstamp -add [-force] (device label)... | -delete label...";
    return false;
  }
  // Every label is resolved before any is removed, so one unknown or repeated label leaves the
  // table unchanged; labels are compared upper-cased, so "abc ABC" counts as a repeat.
  if (args[0] == "-delete") {
    std::set<std::string> seen;
    std::vector<Partition*> targets;
    if (args.size() < 2) { *error = "No stamp to delete"; return false; }
    for (size_t i = 1; i < args.size(); i++) {
      std::string label = Upper(args[i]);
      Partition* p = table->FindStamp(label);
      if (p == nullptr) { *error = "No partition is stamped " + label; return false; }
      if (!seen.insert(label).second) { *error = "Stamp " + label + " is named twice"; return false; }
      targets.push_back(p);
    }
    for (Partition* p : targets) table->SetStamp(p, "");
    return true;
  }
  size_t i = 1;
  bool force = false;
  if (i < args.size() && args[i] == "-force") { force = true; i++; }
  // After the optional -force an even, nonzero count must remain: "-add d1 L1 d2" leaves 3 and
  // fails.
  if (i >= args.size() || (args.size() - i) % 2 != 0) {
    *error = "Usage: diskstamp -add [-force] (device label)...";
    return false;
  }
  std::vector<std::pair<Partition*, std::string>> stamps;
  std::set<std::string> labels;
  std::set<Partition*> devices;
  for (; i < args.size(); i += 2) {
    Partition* p = table->FindDevice(args[i]);
    if (p == nullptr) { *error = "Unknown device " + args[i]; return false; }
    if (p->kind == Kind::kBusy) { *error = "Device " + p->device + " is not available"; return false; }
    // Without -force only a free, unstamped partition is accepted; a busy one was already refused
    // above, with or without -force.
    if (!force && (p->kind == Kind::kData || !p->stamp.empty())) {
      *error = "Device " + p->device + " is in use; -force is required";
      return false;
    }
    std::string problem = LabelProblem(args[i + 1]);
    if (!problem.empty()) {
      *error = "Invalid stamp name \"" + args[i + 1].substr(0, 64) + "\": " + problem;
      return false;
    }
    std::string label = Upper(args[i + 1]);
    // FindDevice looks up the upper-cased name, so two spellings of one device give the same
    // pointer and count as a repeat.
    if (!devices.insert(p).second) { *error = "Device " + p->device + " is named twice"; return false; }
    if (!labels.insert(label).second) { *error = "Stamp " + label + " is named twice"; return false; }
    stamps.emplace_back(p, label);
  }
  for (auto& [p, label] : stamps) {
    Partition* owner = table->FindStamp(label);
    // A stamp held elsewhere is refused unless its holder is also being restamped here, which
    // allows a swap: with A on devA and B on devB, "-add -force devA B devB A" passes because
    // FindStamp("B") is devB, one of the named devices.
    if (owner != nullptr && devices.count(owner) == 0) {
      *error = "Stamp " + label + " is already in use on " + owner->device;
      return false;
    }
  }
  // Stamps are set only after every check has passed, and only in memory; the file changes when
  // stamp_run saves.
  for (auto& [p, label] : stamps) table->SetStamp(p, label);
  return true;
}

}  // namespace
}  // namespace drximr

using namespace drximr;

// The session is registered and stored before any check, so even a failed call hands back a handle
// that stamp_next, stamp_close and stamp_error_text accept; a session already in *session is not
// closed.
extern "C" int stamp_first(void** session, int reserved, DrxImrRecord* record) {
  auto owned = std::make_unique<Session>();
  Session* s = owned.get();
  Sessions().push_back(std::move(owned));
  if (session != nullptr) *session = s;
  int result;
  DiskTable table;
  std::string error;
  if (Injected("stamp_first")) {
    result = kError;
  } else if (record == nullptr || reserved != 0) {
    result = Fail("stamp_first: bad argument", kError);
  } else if (!table.Load(DiskTable::DefaultPath(), &error)) {
    result = Fail(error, kError);
  } else {
    s->table_path = table.path();
    for (Partition* p : table.Partitions()) {
      s->partitions.push_back(*p);
      if (!p->stamp.empty()) s->stamps.insert(p->stamp);
    }
    // With no partitions the record is left untouched.
    if (s->partitions.empty()) {
      result = DRXIMR_NO_MORE;
    } else {
      Fill(record, s->partitions[0]);
      s->cursor = 1;
      result = DRXIMR_FILLED;
    }
  }
  Log("stamp_first -> " + std::to_string(result));
  return result;
}

extern "C" int stamp_next(void* session, DrxImrRecord* record) {
  Session* s = Find(session);
  int result;
  if (Injected("stamp_next")) {
    result = kError;
  } else if (s == nullptr || record == nullptr) {
    result = Fail("stamp_next: no walk is open", kError);
  } else if (s->cursor >= s->partitions.size()) {
    result = DRXIMR_NO_MORE;
  } else {
    Fill(record, s->partitions[s->cursor++]);
    result = DRXIMR_FILLED;
  }
  Log("stamp_next -> " + std::to_string(result));
  return result;
}

extern "C" int stamp_generate_name(void* session, const char* prefix, char* name) {
  Session* s = Find(session);
  std::string want = Upper(Bounded(prefix, 64));
  // The previous name is read before any check, cut to the 39 characters that fit the name buffer
  // with its terminator.
  std::string previous = name ? Bounded(name, DRXIMR_NAME_BUFFER - 1) : "";
  std::string made;
  int result = 0;
  if (Injected("stamp_generate_name")) {
    result = kError;
  } else if (s == nullptr || name == nullptr) {
    result = Fail("stamp_generate_name: no walk is open", kError);
  } else if (!LabelProblem(want).empty()) {
    result = Fail("Invalid stamp prefix \"" + want.substr(0, 40) + "\": " + LabelProblem(want), kError);
  } else {
    // Continue after the number of the name handed out last in this walk.
    unsigned long long n = 0;
    // Numbering resumes after the last name: previous "DISK7" with prefix "DISK" gives n = 8; a
    // previous name with another prefix or non-digits after it starts again at 0.
    if (previous.size() > want.size() && previous.compare(0, want.size(), want) == 0 &&
        previous.find_first_not_of("0123456789", want.size()) == std::string::npos)
      n = strtoull(previous.c_str() + want.size(), nullptr, 10) + 1;
    // Names stamped when the walk began are skipped. Length is checked only afterwards, so a
    // 32-letter prefix gives a 33-character name and fails.
    for (;; n++) {
      made = want + std::to_string(n);
      if (s->stamps.count(made) == 0) break;
    }
    if (made.size() > DRXIMR_LABEL_MAX) {
      result = Fail("No stamp name with prefix " + want + " fits in 32 characters", kError);
      made.clear();
    } else {
      CopyField(name, DRXIMR_NAME_BUFFER, made);
    }
  }
  Log("stamp_generate_name " + want + " \"" + previous + "\" -> " + std::to_string(result) +
      (result == 0 ? " " + made : ""));
  return result;
}

// The session is unused; only the label rule is applied, and failure returns 1 rather than kError.
extern "C" int stamp_check_label(void* session, const char* label) {
  std::string text = Bounded(label, 256);
  int result = 0;
  if (Injected("stamp_check_label")) {
    result = 1;
  } else {
    std::string problem = LabelProblem(text);
    if (!problem.empty()) result = Fail("Invalid stamp name \"" + text.substr(0, 64) + "\": " + problem, 1);
  }
  Log("stamp_check_label " + text + " -> " + std::to_string(result));
  return result;
}

extern "C" int stamp_run(void* session, int argc, char** argv) {
  std::string line = "stamp_run " + std::to_string(argc);
  // The log line is built before any check, so a call that fails still logs its arguments.
  for (int i = 0; argv != nullptr && i < argc; i++) line += " " + Bounded(argv[i], 4096);
  int result = 0;
  Session* s = Find(session);
  DiskTable table;
  std::string error;
  if (Injected("stamp_run")) {
    result = -1;
  } else if (argv == nullptr || argc < 1) {
    result = Fail("stamp_run: no command", -1);
  } else if (!table.Load(s && !s->table_path.empty() ? s->table_path : DiskTable::DefaultPath(), &error) ||
             !Apply(&table, argc, argv, &error) || !table.Save(&error)) {
    result = Fail(error, -1);
  }
  Log(line + " -> " + std::to_string(result));
  return result;
}

// The session is ignored because the last error is process-wide; the buffer is returned even when
// nothing was copied.
extern "C" char* stamp_error_text(void* session, char* buffer, int size) {
  if (buffer != nullptr && size > 0) {
    std::string text = LastError();
    size_t n = text.size() < static_cast<size_t>(size) - 1 ? text.size() : static_cast<size_t>(size) - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
  }
  Log("stamp_error_text");
  return buffer;
}

// Erasing destroys the Session, so Find no longer knows the handle; an unknown or already closed
// handle gives -1.
extern "C" int stamp_close(void* session) {
  auto& all = Sessions();
  int result = -1;
  for (auto it = all.begin(); it != all.end(); ++it) {
    if (it->get() == session) {
      all.erase(it);
      result = 0;
      break;
    }
  }
  Log("stamp_close");
  return result;
}
