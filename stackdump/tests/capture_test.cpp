// stackpeek against a live target: the capture run, freeze and thaw,
// thread selection and the reports, as an administrator would run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <sstream>
#include <thread>

#include "target_fixture.h"

using sptest::CpuRow;
using sptest::DumpSection;
using sptest::Peek;
using sptest::RunPeek;
using sptest::Target;

namespace {

const char kBanner[] =
    "STACKPEEK:  version 0.95 - 64 bit version\n\n"
    "WARNING: STACKPEEK.exe should run against Drovix Process only when there\n"
    "         is hang. It will suspend threads inside process to dump call stack.\n"
    "         There may be possiblity that it will fail to resume \n"
    "         suspended threads and this will make process unstable.\n";

const char kUsage[] =
    "usage:\n"
    "  stackpeek  [-c] [-d] [-l] [-m] [-r ] [-h] [-t] [-freeze] [-thaw] [-s|-p|-f] [-cs -sym]\n"
    "           -c         dump CPU usage statistics\n"
    "           -d         dump thread call stack info\n"
    "           -l         enable full debug logging\n"
    "           -m         use map files (by default use debug sym info)\n"
    "           -freeze    freeze the process or specified thread\n"
    "           -thaw      thaw the process or specified thread\n"
    "           -r <file>  raw mode, no decode, optional raw output file\n"
    "           -h <home>  specify Drovix Home for MAP files\n"
    "           -t <proc>  name/tid of drovix background process to dump\n"
    "           -s <sid>   specify the drovix sid\n"
    "           -p <pid>   pid of process to dump\n"
    "           -f <file>  name of input file to translate\n"
    "           -cs        dump critical sections\n"
    "           -sym <dir> directory path where Microsoft Symbols downloaded\n";

bool Has(const Peek& p, const std::string& text) { return p.out.find(text) != std::string::npos; }

// Index of the first line equal to text at or after from; -1 when none.
int LineIndex(const Peek& p, const std::string& text, int from = 0) {
  for (size_t i = size_t(from); i < p.lines.size(); ++i) {
    if (p.lines[i] == text) return int(i);
  }
  return -1;
}

// The frame texts of a dump section (padding removed).
std::vector<std::string> FrameTexts(const std::vector<std::string>& section) {
  std::vector<std::string> texts;
  for (size_t i = 2; i < section.size(); ++i) {
    std::string t = section[i].substr(0, 40);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    texts.push_back(t);
  }
  return texts;
}

// Index of the first frame whose text begins with prefix; -1 when none.
int FrameIndex(const std::vector<std::string>& frames, const std::string& prefix) {
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].rfind(prefix, 0) == 0) return int(i);
  }
  return -1;
}

// ------------------------------------------------------------ command line

struct UsageCase {
  std::vector<std::string> args;
  std::string expected_tail;  // after the banner
  uint32_t exit_code;         // 0 only where the usage text was asked for
};

TEST(StackpeekCommandLine, UsageErrorsAndTargetsThatCannotBeFound) {
  const std::string usage = std::string("\n") + kUsage;
  const std::vector<UsageCase> cases = {
      {{}, usage, 0},
      {{"-x"}, usage, 1},
      {{"-?"}, usage, 0},
      {{"-p"}, usage, 1},
      {{"-c", "-t"}, usage, 1},
      {{"-p", "1234", "-s", "TST1"}, usage + "  only specify a pid[1234], sid[TST1], or file[]\n", 1},
      {{"-p", "0"}, "failed to locate pid for process\n", 1},
      {{"-c", "-d"}, "failed to locate pid for process\n", 1},
      // A process id that no process has: its thread list is empty.
      {{"-P", "4000000"}, "failed to read process thread list\n", 1},
      {{"-p", "-1"}, "failed to locate pid for process\n", 1},
      {{"-p", "18446744073709551617"}, "failed to read process thread list\n", 1},
  };
  for (const UsageCase& c : cases) {
    Peek p = RunPeek(c.args);
    std::string joined;
    for (const std::string& a : c.args) joined += a + " ";
    EXPECT_EQ(p.exit_code, c.exit_code) << joined;
    EXPECT_EQ(p.out, kBanner + c.expected_tail) << joined;
  }
}

TEST(StackpeekCommandLine, MissingRawInputFileEndsTheRun) {
  drxtest::ScratchDir dir("spf");
  std::string missing = dir / "nosuch";
  Peek p = RunPeek({"-f", missing, "-x"});
  EXPECT_EQ(p.exit_code, 1u);
  EXPECT_EQ(p.out, std::string(kBanner) + "failed to open raw input file " + missing + ", err 2\n");
}

// ------------------------------------------------------------ live capture

class LiveTarget : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(target_.ok()) << "target did not start"; }
  void ExpectAllRunning() {
    for (DWORD tid : target_.Tids()) EXPECT_EQ(target_.SuspendCount(tid), 0) << "tid " << tid;
    LONG64 now = target_.Ticks();
    EXPECT_TRUE(target_.WaitForTicks(now + 3)) << "heartbeat stopped";
  }
  Target target_{"TST1"};
};

TEST_F(LiveTarget, DumpsEveryThreadAndLeavesTheProcessRunning) {
  Peek p = RunPeek({"-p", std::to_string(target_.pid())});
  EXPECT_EQ(p.exit_code, 0u);
  ASSERT_EQ(p.out.compare(0, strlen(kBanner), kBanner), 0) << p.out;
  std::vector<DWORD> tids = target_.Tids();

  // Header and the progress lines, in order.
  int at = LineIndex(p, "pid[" + std::to_string(target_.pid()) + "], threads[" + std::to_string(tids.size()) +
                            "], image[" + target_.command_line() + "]");
  ASSERT_GT(at, 0) << p.out;
  EXPECT_TRUE(std::regex_match(p.lines[at - 1], std::regex(R"(\[\d\d/\d\d/\d\d \d\d:\d\d:\d\d\] )"))) << p.lines[at - 1];
  for (const char* phase : {"Initializing OS symbols", "decoding thread info", "suspending all user threads",
                            "walking thread callstacks", "resuming all user threads",
                            "completed all thread activities"}) {
    int next = LineIndex(p, phase, at);
    EXPECT_GT(next, at) << phase;
    at = next;
  }

  // One CPU row per thread: the named ones carry their names.
  std::regex row(R"( +(\d+)( \[(\w{4})\]\t|\t\t)\d+:\d\d:\d\d\.\d{3}\t\d+:\d\d:\d\d\.\d{3}\t\d+:\d\d:\d\d\.\d{3}\t   0)");
  for (DWORD tid : tids) {
    std::string r = CpuRow(p, tid);
    EXPECT_TRUE(std::regex_match(r, row)) << "tid " << tid << ": [" << r << "]";
  }
  for (const char* name : {"TICK", "WRK1", "WRK2", "WRK3"}) {
    EXPECT_NE(CpuRow(p, target_.Tid(name)).find(std::string(" [") + name + "]\t"), std::string::npos) << name;
  }
  EXPECT_EQ(CpuRow(p, target_.Tids()[0]).find('['), std::string::npos) << "the main thread has no name";

  // A worker's frames, innermost first, resolved by the debugger library.
  std::vector<std::string> section = DumpSection(p, target_.Tid("WRK2"));
  ASSERT_GT(section.size(), 8u) << p.out;
  EXPECT_EQ(section[0], "tid[" + std::to_string(target_.Tid("WRK2")) + "]  [WRK2]");
  EXPECT_EQ(section[1], "-----------------");
  std::regex frame(R"(.{40}[0-9A-F]{16} [0-9A-F]{16} [0-9A-F]{16} [0-9A-F]{16})");
  for (size_t i = 2; i < section.size(); ++i) EXPECT_TRUE(std::regex_match(section[i], frame)) << section[i];
  std::vector<std::string> frames = FrameTexts(section);
  int last = -1;
  for (const char* fn : {"- stage_three+", "- stage_deep+", "- stage_two+", "- worker_main+", "- thread_entry+"}) {
    int i = FrameIndex(frames, fn);
    EXPECT_GT(i, last) << fn << " in " << p.out;
    last = i;
  }
  EXPECT_EQ(frames.back().rfind("- RtlUserThreadStart+", 0), 0u) << frames.back();
  // The main thread keeps no name: a 12-dash line.
  std::vector<std::string> main_section = DumpSection(p, tids[0]);
  ASSERT_GE(main_section.size(), 2u);
  EXPECT_EQ(main_section[1], "------------");

  ExpectAllRunning();
}

// The four values printed beside the frame whose text begins with prefix.
std::vector<uint64_t> FrameValues(const std::vector<std::string>& section, const std::string& prefix) {
  for (size_t i = 2; i < section.size(); ++i) {
    if (section[i].rfind(prefix, 0) != 0 || section[i].size() < 40) continue;
    std::vector<uint64_t> values;
    std::istringstream in(section[i].substr(40));
    std::string word;
    while (in >> word) values.push_back(strtoull(word.c_str(), nullptr, 16));
    return values;
  }
  return {};
}

TEST_F(LiveTarget, EachFrameShowsTheValuesItsOwnFunctionReceived) {
  // The target is built without optimisation, so each function keeps its
  // arguments in the home slots its caller set aside for them, as the
  // system debugger library reports them; every level gets other values.
  Peek p = RunPeek({"-d", "-p", std::to_string(target_.pid())});
  for (const char* name : {"WRK1", "WRK2", "WRK3"}) {
    std::vector<std::string> section = DumpSection(p, target_.Tid(name));
    uint32_t id = uint32_t(strtoul(target_.Info(std::string("id.") + name).c_str(), nullptr, 10));
    uint64_t ctx = target_.Hex(std::string("ctx.") + name);
    auto mark = [id](int level, int slot) { return ArgumentMark(level, id, slot); };
    struct Expected {
      const char* frame;
      std::vector<uint64_t> values;
      int skip;  // a 32-bit argument: the upper half of its slot is not its own
    };
    const std::vector<Expected> chain = {
        {"- stage_three+", {mark(kStageThree, 0), ctx, mark(kStageThree, 2), mark(kStageThree, 3)}, -1},
        {"- stage_deep+", {mark(kStageDeep, 0), ctx, 0, mark(kStageDeep, 3)}, 2},
        {"- stage_two+", {mark(kStageTwo, 0), ctx, mark(kStageTwo, 2), mark(kStageTwo, 3)}, -1},
        {"- worker_main+", {ctx, mark(kWorkerMain, 1), mark(kWorkerMain, 2), mark(kWorkerMain, 3)}, -1},
    };
    for (const Expected& e : chain) {
      std::vector<uint64_t> got = FrameValues(section, e.frame);
      ASSERT_EQ(got.size(), 4u) << name << " " << e.frame << " in " << p.out;
      for (int slot = 0; slot < 4; ++slot) {
        uint64_t want = e.values[size_t(slot)];
        uint64_t have = slot == e.skip ? got[size_t(slot)] & 0xFFFFFFFFu : got[size_t(slot)];
        EXPECT_EQ(have, want) << name << " " << e.frame << " slot " << slot;
      }
    }
    std::vector<uint64_t> entry = FrameValues(section, "- thread_entry+");
    ASSERT_EQ(entry.size(), 4u);
    EXPECT_EQ(entry[0], target_.Hex(std::string("start.") + name)) << name << ": the start function's argument";
  }
  // The heartbeat thread, in the relocated DLL: its loop gets a mark and
  // the context that tick_main received.
  std::vector<std::string> tick = DumpSection(p, target_.Tid("TICK"));
  std::vector<uint64_t> loop = FrameValues(tick, "- tick_loop+"), main = FrameValues(tick, "- tick_main+");
  ASSERT_EQ(loop.size(), 4u) << p.out;
  ASSERT_EQ(main.size(), 4u);
  EXPECT_EQ(loop[0], ArgumentMark(kTickLoop, 0, 0));
  EXPECT_EQ(loop[1], main[0]);
  EXPECT_NE(main[0], loop[0]);
  ExpectAllRunning();
}

// The calls on the target made while its threads were stopped, as the
// trace counts them: suspends, context reads, memory reads, resumes.
std::vector<int> WindowCalls(const Peek& p) {
  std::smatch m;
  std::regex line(R"(capture window [0-9.]+ ms, longest thread stop [0-9.]+ ms: (\d+) suspends, (\d+) context reads, (\d+) memory reads, (\d+) resumes\n)");
  if (!std::regex_search(p.out, m, line)) return {};
  return {std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
}

void ExpectFourCallsEach(const std::vector<int>& calls, int threads, const std::string& out) {
  ASSERT_EQ(calls.size(), 4u) << out;
  EXPECT_EQ(calls[0], threads) << "suspends";
  EXPECT_EQ(calls[1], threads) << "context reads";
  EXPECT_GE(calls[2], threads) << "memory reads";
  EXPECT_LT(calls[2], threads + 64) << "memory reads";
  EXPECT_EQ(calls[3], threads) << "resumes";
}

TEST_F(LiveTarget, WhileStoppedEachThreadCostsFourCalls) {
  std::string pid = std::to_string(target_.pid());
  int threads = int(target_.Tids().size());
  // A suspend, a context read, one read of the used stack and a resume;
  // the walks and the names, read while every thread stands, add a few
  // pages of memory reads (names, unwind data), not reads for each frame.
  Peek plain = RunPeek({"-l", "-c", "-t", "WRK2", "-p", pid});
  ExpectFourCallsEach(WindowCalls(plain), threads, plain.out);
  EXPECT_NE(CpuRow(plain, target_.Tid("WRK2")), "") << "the name still selects";
  EXPECT_EQ(CpuRow(plain, target_.Tid("WRK1")), "");
  // A freeze chosen by name must walk first: more reads, one resume less.
  Peek frozen = RunPeek({"-l", "-c", "-freeze", "-t", "WRK2", "-p", pid});
  std::vector<int> calls = WindowCalls(frozen);
  ASSERT_EQ(calls.size(), 4u) << frozen.out;
  EXPECT_GT(calls[2], threads);
  EXPECT_EQ(calls[3], threads - 1);
  EXPECT_EQ(target_.SuspendCount(target_.Tid("WRK2")), 1);
  target_.Thaw(target_.Tid("WRK2"));
  ExpectAllRunning();
}

TEST_F(LiveTarget, ReportsChosenByOptions) {
  std::string pid = std::to_string(target_.pid());
  Peek cpu = RunPeek({"-c", "-p", pid});
  EXPECT_TRUE(Has(cpu, "**** Thread CPU usage statistics ****"));
  EXPECT_FALSE(Has(cpu, "Thread stack dump"));
  Peek dump = RunPeek({"-d", "-p", pid});
  EXPECT_FALSE(Has(dump, "CPU usage statistics"));
  EXPECT_FALSE(Has(dump, "Suspended Threads")) << "nothing stays suspended";
  EXPECT_TRUE(Has(dump, "****  Thread stack dump ****"));
  Peek all = RunPeek({"-cs", "-p", pid});
  EXPECT_TRUE(Has(all, "CPU usage statistics"));
  EXPECT_TRUE(Has(all, "Thread stack dump"));
  EXPECT_TRUE(Has(all, "Dumping Critical sections List"));
  ExpectAllRunning();
}

TEST_F(LiveTarget, SelectsThreadsByNameAndById) {
  std::string pid = std::to_string(target_.pid());
  DWORD wrk2 = target_.Tid("WRK2");

  Peek by_name = RunPeek({"-d", "-t", "wrk2", "-p", pid});
  EXPECT_EQ(DumpSection(by_name, wrk2).size() > 2, true) << by_name.out;
  EXPECT_TRUE(DumpSection(by_name, target_.Tid("WRK1")).empty());
  EXPECT_TRUE(DumpSection(by_name, target_.Tid("TICK")).empty());

  Peek by_id = RunPeek({"-c", "-t", std::to_string(target_.Tid("TICK")), "-p", pid});
  EXPECT_NE(CpuRow(by_id, target_.Tid("TICK")), "");
  EXPECT_EQ(CpuRow(by_id, wrk2), "");

  Peek unknown = RunPeek({"-t", "NOPE", "-p", pid});
  EXPECT_TRUE(Has(unknown, "failed to locate tid NOPE, dumping out all informationresuming all user threads\n"))
      << unknown.out;
  for (DWORD tid : target_.Tids()) EXPECT_NE(CpuRow(unknown, tid), "") << tid;

  Peek no_such_id = RunPeek({"-t", "99999", "-p", pid});
  for (DWORD tid : target_.Tids()) EXPECT_EQ(CpuRow(no_such_id, tid), "") << tid;
  EXPECT_TRUE(Has(no_such_id, " ----\t\t-----------\t-----------\t------------\t------------\n"
                              "\n\n****  Thread stack dump ****\n\n"))
      << no_such_id.out;
  ExpectAllRunning();
}

TEST_F(LiveTarget, FreezeLeavesTheChosenThreadSuspendedAndThawReleasesIt) {
  std::string pid = std::to_string(target_.pid());
  DWORD tick = target_.Tid("TICK");
  std::string tick_text = std::to_string(tick);

  Peek first = RunPeek({"-c", "-freeze", "-t", tick_text, "-p", pid});
  std::string row = CpuRow(first, tick);
  ASSERT_EQ(row.substr(0, 1), "#") << first.out;
  EXPECT_EQ(row.substr(row.size() - 5), "\t   0");
  EXPECT_EQ(CpuRow(first, target_.Tid("WRK1")), "") << "only the chosen thread is reported";
  EXPECT_EQ(target_.SuspendCount(tick), 1);
  EXPECT_EQ(target_.SuspendCount(target_.Tid("WRK1")), 0);

  Peek second = RunPeek({"-c", "-freeze", "-t", tick_text, "-p", pid});
  row = CpuRow(second, tick);
  EXPECT_EQ(row.substr(0, 1), "#");
  EXPECT_EQ(row.substr(row.size() - 5), "\t   1");
  EXPECT_EQ(target_.SuspendCount(tick), 2);

  // Without the CPU table the frozen thread shows in the suspended table.
  Peek third = RunPeek({"-d", "-freeze", "-t", "TICK", "-p", pid});
  EXPECT_TRUE(Has(third, "\n**** Suspended Threads ****\n\n")) << third.out;
  EXPECT_EQ(CpuRow(third, tick).substr(0, 1), "*");
  EXPECT_TRUE(Has(third, "#2 tid[" + tick_text + "]  [TICK]\n"));
  EXPECT_EQ(target_.SuspendCount(tick), 3);

  Peek thaw = RunPeek({"-c", "-thaw", "-t", tick_text, "-p", pid});
  row = CpuRow(thaw, tick);
  EXPECT_EQ(row.substr(0, 1), " ") << thaw.out;
  EXPECT_EQ(row.substr(row.size() - 5), "\t   0");
  ExpectAllRunning();
}

TEST_F(LiveTarget, FreezeThatSelectsNoThreadLeavesEveryThreadRunning) {
  std::string pid = std::to_string(target_.pid());
  // Numbers that are no thread id: past 32 bits (one of them a real id
  // plus 2^32), past 64 bits. They report no thread and freeze none.
  const std::vector<std::string> numbers = {"4294967295", "4294967296",
                                            std::to_string(target_.Tid("TICK") + (1ull << 32)),
                                            "18446744073709551615", "99999999999999999999999"};
  for (const std::string& word : numbers) {
    Peek p = RunPeek({"-c", "-freeze", "-t", word, "-p", pid});
    for (DWORD tid : target_.Tids()) {
      EXPECT_EQ(CpuRow(p, tid), "") << word << " reports tid " << tid;
      EXPECT_EQ(target_.SuspendCount(tid), 0) << word << " froze tid " << tid;
    }
    EXPECT_TRUE(Has(p, "no thread frozen: -t " + word + " matches no thread\n")) << p.out;
    EXPECT_EQ(p.exit_code, 1u) << word << ": the freeze asked for was not made";
    for (DWORD tid : target_.Tids()) target_.Thaw(tid);
  }
  // A word that is neither a number nor a thread's name: every thread is
  // reported, as running, and none stays suspended.
  Peek typo = RunPeek({"-c", "-freeze", "-t", "TIKC", "-p", pid});
  EXPECT_TRUE(Has(typo, "failed to locate tid TIKC, dumping out all informationresuming all user threads\n"
                        "no thread frozen: -t TIKC matches no thread\n"
                        "completed all thread activities\n"))
      << typo.out;
  EXPECT_EQ(typo.exit_code, 1u);
  for (DWORD tid : target_.Tids()) {
    std::string row = CpuRow(typo, tid);
    EXPECT_EQ(row.substr(0, 1), " ") << tid << ": " << row;
    EXPECT_EQ(target_.SuspendCount(tid), 0) << tid;
  }
  for (DWORD tid : target_.Tids()) target_.Thaw(tid);
  ExpectAllRunning();
}

TEST_F(LiveTarget, ThawThatSelectsNoThreadReleasesNoFreeze) {
  // TICK frozen twice and WRK1 once, as an administrator left them; a
  // mistyped name with -thaw must not let them run.
  std::string pid = std::to_string(target_.pid());
  DWORD tick = target_.Tid("TICK"), wrk1 = target_.Tid("WRK1");
  RunPeek({"-c", "-freeze", "-t", "TICK", "-p", pid});
  RunPeek({"-c", "-freeze", "-t", "TICK", "-p", pid});
  RunPeek({"-c", "-freeze", "-t", "WRK1", "-p", pid});
  ASSERT_EQ(target_.SuspendCount(tick), 2);
  ASSERT_EQ(target_.SuspendCount(wrk1), 1);
  for (const std::string& word : {std::string("TIKC"), std::to_string(tick + (1ull << 32))}) {
    Peek p = RunPeek({"-c", "-thaw", "-t", word, "-p", pid});
    EXPECT_TRUE(Has(p, "no thread thawed: -t " + word + " matches no thread\n")) << p.out;
    EXPECT_EQ(p.exit_code, 1u) << word << ": the thaw asked for was not made";
    EXPECT_EQ(target_.SuspendCount(tick), 2) << word;
    EXPECT_EQ(target_.SuspendCount(wrk1), 1) << word;
    EXPECT_EQ(target_.SuspendCount(target_.Tid("WRK2")), 0) << word << ": this run's own suspension is undone";
  }
  Peek typo = RunPeek({"-c", "-thaw", "-t", "TIKC", "-p", pid});
  EXPECT_TRUE(Has(typo, "failed to locate tid TIKC, dumping out all informationresuming all user threads\n"
                        "no thread thawed: -t TIKC matches no thread\n"
                        "completed all thread activities\n"))
      << typo.out;
  EXPECT_EQ(CpuRow(typo, tick).substr(0, 1), "#") << "every thread is reported, TICK as still frozen";
  // Named, the thread is thawed.
  Peek named = RunPeek({"-c", "-thaw", "-t", "TICK", "-p", pid});
  EXPECT_FALSE(Has(named, "no thread thawed")) << named.out;
  EXPECT_EQ(named.exit_code, 0u);
  EXPECT_EQ(target_.SuspendCount(tick), 0);
  EXPECT_EQ(target_.SuspendCount(wrk1), 1);
  target_.Thaw(wrk1);
  ExpectAllRunning();
}

TEST_F(LiveTarget, FreezeWithoutSelectionFreezesEveryThread) {
  std::string pid = std::to_string(target_.pid());
  Peek freeze = RunPeek({"-c", "-freeze", "-p", pid});
  for (DWORD tid : target_.Tids()) {
    EXPECT_EQ(CpuRow(freeze, tid).substr(0, 1), "#") << tid;
    EXPECT_EQ(target_.SuspendCount(tid), 1) << tid;
  }
  RunPeek({"-c", "-freeze", "-p", pid});
  Peek thaw = RunPeek({"-c", "-thaw", "-p", pid});
  for (DWORD tid : target_.Tids()) EXPECT_EQ(CpuRow(thaw, tid).substr(0, 1), " ") << tid;
  ExpectAllRunning();
}

}  // namespace

namespace {

TEST(LargeTarget, EveryThreadIsReadAsItselfAndAFreezeByNameStopsOnlyThatOne) {
  // Two hundred workers named W001..W200: enough that two threads of
  // stackpeek's own share the calls. Each thread's name comes from its own
  // stack, so a context or stack read for the wrong thread shows as a
  // wrong name, a lost one as a missing name or a failed read.
  Target target("TBIG", {"workers=200"});
  ASSERT_TRUE(target.ok()) << "target did not start";
  std::string pid = std::to_string(target.pid());
  Peek p = RunPeek({"-l", "-c", "-d", "-p", pid});
  EXPECT_EQ(p.exit_code, 0u) << p.out;
  EXPECT_FALSE(Has(p, "failed to get tid context")) << p.out;
  EXPECT_FALSE(Has(p, "failed to suspend tid")) << p.out;
  EXPECT_FALSE(Has(p, "failed to resume tid")) << p.out;
  int threads = int(target.Tids().size());
  ExpectFourCallsEach(WindowCalls(p), threads, p.out);
  for (int i = 1; i <= 200; ++i) {
    char name[8];
    snprintf(name, sizeof name, "W%03d", i);
    DWORD tid = target.Tid(name);
    EXPECT_NE(CpuRow(p, tid).find(std::string(" [") + name + "]\t"), std::string::npos)
        << name << ": [" << CpuRow(p, tid) << "]";
    std::vector<std::string> frames = FrameTexts(DumpSection(p, tid));
    EXPECT_GE(FrameIndex(frames, "- stage_three+"), 0) << name;
  }
  LONG64 now = target.Ticks();
  EXPECT_TRUE(target.WaitForTicks(now + 3)) << "heartbeat stopped";

  // The names are read at the one instant all stand, then only the named
  // thread stays stopped.
  Peek frozen = RunPeek({"-c", "-freeze", "-t", "W137", "-p", pid});
  EXPECT_EQ(frozen.exit_code, 0u) << frozen.out;
  for (const char* name : {"W001", "W136", "W137", "W138", "W200"}) {
    bool chosen = std::string(name) == "W137";
    EXPECT_EQ(target.SuspendCount(target.Tid(name)), chosen ? 1 : 0) << name;
    EXPECT_EQ(CpuRow(frozen, target.Tid(name)) != "", chosen) << name;
  }
  target.Thaw(target.Tid("W137"));
  now = target.Ticks();
  EXPECT_TRUE(target.WaitForTicks(now + 3)) << "heartbeat stopped";
}

TEST(EndingTarget, AProcessThatEndsWhileItsThreadsAreReadIsSaidToHaveEnded) {
  // Enough threads that suspending them takes tens of milliseconds; the
  // target is ended once its heartbeat has stopped for a while with its
  // thread suspended, that is while stackpeek is still suspending or
  // reading its threads. (On a busy machine the heartbeat also stops for
  // tens of milliseconds before stackpeek has even started.)
  Target target("TEND", {"workers=200"});
  ASSERT_TRUE(target.ok()) << "target did not start";
  const DWORD tick = target.Tid("TICK");
  std::atomic<bool> done{false};
  std::atomic<bool> ended{false};
  std::thread watcher([&] {
    LONG64 last = target.Ticks();
    DWORD since = GetTickCount();
    while (!done) {
      LONG64 now = target.Ticks();
      if (now != last) {
        last = now;
        since = GetTickCount();
      } else if (GetTickCount() - since >= 30) {
        if (target.SuspendCount(tick) >= 1) {
          target.End();
          ended = true;
          return;
        }
        Sleep(5);
      }
      Sleep(1);
    }
  });
  Peek p = RunPeek({"-c", "-p", std::to_string(target.pid())});
  done = true;
  watcher.join();
  ASSERT_TRUE(ended) << "the heartbeat never stopped:\n" << p.out;
  EXPECT_TRUE(Has(p, "\nprocess(" + std::to_string(target.pid()) + ") ended during the capture\n")) << p.out;
  EXPECT_TRUE(Has(p, "**** Thread CPU usage statistics ****")) << "what was read is still reported";
  EXPECT_NE(p.exit_code, 0u);
}

}  // namespace

#include "host.h"

namespace {

// A report that did not all reach standard output (a redirection to a
// disk that fills up while it is written, or one already full) fails the
// run and says so on standard error, whatever the run would have given.
TEST(LostReport, AReportCutShortByAFullDiskExitsOne) {
  Target target("TLOST", {"workers=200"});
  ASSERT_TRUE(target.ok()) << "target did not start";
  drxtest::ScratchDir dir("splost");
  drxtest::SmallTmpfs disk(dir / "disk", 64);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  auto run = [](const std::vector<std::string>& args, const std::string& out) {
    drxtest::RunSpec request;
    request.program = drxtest::Program("stackpeek");
    request.args = args;
    request.stdout_file = out;
    request.timeout_ms = 60000;
    return drxtest::Run(request);
  };
  const std::string pid = std::to_string(target.pid());
  // Where there is room, the whole report is written and the run passes.
  drxtest::RunResult whole = run({"-p", pid}, dir / "whole.txt");
  EXPECT_EQ(whole.exit_code, 0u) << whole.err;
  std::string report = drxtest::ReadFile(dir / "whole.txt").value_or("");
  ASSERT_GT(report.size(), 64u * 1024) << "the report must not fit the disk";
  EXPECT_EQ(whole.err, "");
  // The disk takes the first part of the report, then no more.
  drxtest::RunResult cut = run({"-p", pid}, disk.path() + "\\hang.txt");
  EXPECT_EQ(cut.exit_code, 1u);
  EXPECT_EQ(drxtest::Lf(cut.err), "failed to write the report to standard output\n");
  EXPECT_LT(drxtest::ReadFile(disk.path() + "\\hang.txt").value_or("").size(), report.size());
  // A disk already full takes nothing: the usage text asked for, which
  // passes with room, fails too.
  drxtest::SmallTmpfs full(dir / "full", 16);
  ASSERT_TRUE(full.mounted());
  ASSERT_TRUE(drxtest::FillDisk(full.path() + "\\fill"));
  int n = 0;
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-?"}, std::vector<std::string>{"-p", pid}}) {
    drxtest::RunResult lost = run(args, full.path() + "\\out" + std::to_string(n++) + ".txt");
    EXPECT_EQ(lost.exit_code, 1u) << args[0];
    EXPECT_EQ(drxtest::Lf(lost.err), "failed to write the report to standard output\n") << args[0];
  }
  for (DWORD tid : target.Tids()) EXPECT_EQ(target.SuspendCount(tid), 0) << tid;
}

}  // namespace

namespace {

// The functions of a thread's dump from its spinning loop outwards (the
// calls the loop makes change from one moment to the next).
std::vector<std::string> OuterChain(const Peek& p, DWORD tid) {
  std::vector<std::string> names;
  bool in = false;
  for (const std::string& f : FrameTexts(DumpSection(p, tid))) {
    size_t plus = f.find('+');
    std::string name = f.size() > 2 ? f.substr(2, plus == std::string::npos ? std::string::npos : plus - 2) : f;
    if (name == "spin_loop") in = true;
    if (in) names.push_back(name);
  }
  return names;
}

TEST(FullArena, BusyStacksBeyondTheRoomForCopiesAreWalkedAsWithTheWholeProcessSuspended) {
  // Seventy-five parked threads and then eight that never stand still,
  // each with 900 KiB of its stack in use: more than the room a capture
  // keeps for copies of stacks, and the busy ones last in the list.
  Target target("TBUSY", {"workers=0", "heavy=75", "busy=8", "stack=900"});
  ASSERT_TRUE(target.ok()) << "target did not start";
  const std::string pid = std::to_string(target.pid());
  // The frames the walk gives while the test keeps every thread suspended
  // for the whole run.
  std::vector<drxtest::Handle> held;
  for (DWORD tid : target.Tids()) {
    drxtest::Handle h(OpenThread(THREAD_SUSPEND_RESUME, FALSE, tid));
    ASSERT_TRUE(h.valid()) << tid;
    ASSERT_NE(SuspendThread(h.get()), DWORD(-1)) << tid;
    held.push_back(std::move(h));
  }
  Peek still = RunPeek({"-d", "-p", pid});
  for (drxtest::Handle& h : held) ResumeThread(h.get());
  EXPECT_EQ(still.exit_code, 0u) << still.out;

  Peek live = RunPeek({"-l", "-d", "-p", pid});
  EXPECT_EQ(live.exit_code, 0u) << live.out;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(live.out, m, std::regex(R"(\n(\d+) stacks read in part while walked)"))) << live.out;
  EXPECT_GT(std::stoi(m[1]), 0) << "the copies must not all fit";
  const std::vector<std::string> chain = {"spin_loop",  "busy_stack",          "busy_main",
                                          "busy_entry", "BaseThreadInitThunk", "RtlUserThreadStart"};
  for (int i = 1; i <= 8; ++i) {
    char name[8];
    snprintf(name, sizeof name, "B%03d", i);
    DWORD tid = target.Tid(name);
    ASSERT_EQ(OuterChain(still, tid), chain) << name << " with the whole process suspended:\n" << still.out;
    EXPECT_EQ(OuterChain(live, tid), chain) << name;
    std::vector<std::string> section = DumpSection(live, tid);
    ASSERT_FALSE(section.empty()) << name;
    EXPECT_EQ(section[0], "tid[" + std::to_string(tid) + "]  [" + name + "]");
  }
  for (DWORD tid : target.Tids()) EXPECT_EQ(target.SuspendCount(tid), 0) << tid;
}

}  // namespace

namespace {

// stackpeek in a console of its own with no window, its standard output
// and error the (inheritable) handles given; the process, or none.
drxtest::Handle StartInOwnConsole(const std::vector<std::string>& args, HANDLE out, HANDLE err, DWORD* pid) {
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  drxtest::Handle in(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr));
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = out;
  si.hStdError = err;
  std::string cmd = drxtest::QuoteArg(drxtest::Program("stackpeek"));
  for (const std::string& a : args) cmd += " " + drxtest::QuoteArg(a);
  PROCESS_INFORMATION pi = {};
  if (!in.valid() ||
      !drxtest::StartProcess(nullptr, &cmd[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return drxtest::Handle();
  }
  drxtest::Handle thread(pi.hThread);
  *pid = pi.dwProcessId;
  return drxtest::Handle(pi.hProcess);
}

// A run ended by a console control event while the target's threads stand
// lets them run again before it ends: Ctrl-C sent to the console it runs
// in (made for it, with no window) once the test has seen a target thread
// suspended by it.
TEST(Interrupted, CtrlCWhileThreadsStandResumesThem) {
  Target target("TCTRL", {"workers=0", "heavy=75", "stack=900"});
  ASSERT_TRUE(target.ok()) << "target did not start";
  const DWORD tick = target.Tid("TICK");
  drxtest::ScratchDir dir("spctrl");
  bool reached = false;
  for (int attempt = 0; attempt < 3 && !reached; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const std::string out_path = dir / ("out" + std::to_string(attempt)), err_path = out_path + ".err";
    drxtest::Handle out(CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
    drxtest::Handle err(CreateFileA(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(out.valid() && err.valid());
    DWORD peek_pid = 0;
    drxtest::Handle peek = StartInOwnConsole({"-p", std::to_string(target.pid())}, out.get(), err.get(), &peek_pid);
    ASSERT_TRUE(peek.valid());
    // The sender attaches to the new console while stackpeek sets up.
    const std::string tag = std::to_string(GetCurrentProcessId()) + "_" + std::to_string(attempt);
    drxtest::Handle attached(CreateEventA(nullptr, TRUE, FALSE, ("spctrl_attached_" + tag).c_str()));
    drxtest::Handle go(CreateEventA(nullptr, TRUE, FALSE, ("spctrl_go_" + tag).c_str()));
    drxtest::RunSpec sender;
    sender.program = drxtest::TestProgram("sp_ctrl_c");
    sender.args = {std::to_string(peek_pid), "spctrl_attached_" + tag, "spctrl_go_" + tag};
    sender.creation_flags = DETACHED_PROCESS;
    drxtest::Process sending = drxtest::Process::Start(sender);
    ASSERT_TRUE(sending.started());
    HANDLE either[] = {attached.get(), peek.get()};
    bool ready = WaitForMultipleObjects(2, either, FALSE, 20000) == WAIT_OBJECT_0;
    // Ctrl-C once stackpeek has suspended a thread of the target.
    bool sent_while_standing = false;
    DWORD start = GetTickCount();
    while (ready && GetTickCount() - start < 60000 && WaitForSingleObject(peek.get(), 0) == WAIT_TIMEOUT) {
      if (target.SuspendCount(tick) >= 1) {
        SetEvent(go.get());
        sent_while_standing = true;
        break;
      }
    }
    ASSERT_EQ(WaitForSingleObject(peek.get(), 60000), WAIT_OBJECT_0);
    SetEvent(go.get());
    ASSERT_TRUE(sending.Wait(20000));
    DWORD code = 0;
    GetExitCodeProcess(peek.get(), &code);
    out.reset();
    err.reset();
    std::string printed = drxtest::Lf(drxtest::ReadFile(out_path).value_or(""));
    std::string complaint = drxtest::Lf(drxtest::ReadFile(err_path).value_or(""));
    // Only a run that the event ended before its threads ran again counts.
    if (!ready || !sent_while_standing || sending.ExitCode() != 0 ||
        printed.find("resuming all user threads") != std::string::npos) {
      for (DWORD tid : target.Tids()) target.Thaw(tid);
      continue;
    }
    reached = true;
    EXPECT_EQ(code, 0xC000013Au) << printed;
    EXPECT_NE(complaint.find("capture interrupted (console event 0): "), std::string::npos) << complaint;
    for (DWORD tid : target.Tids()) EXPECT_EQ(target.SuspendCount(tid), 0) << "tid " << tid;
    LONG64 now = target.Ticks();
    EXPECT_TRUE(target.WaitForTicks(now + 3)) << "heartbeat stopped";
  }
  EXPECT_TRUE(reached) << "no Ctrl-C arrived while the threads stood";
}

}  // namespace

namespace {

TEST(ThreadNames, AreReadWhileEveryThreadStands) {
  // The renaming thread is last in the list; once stackpeek has suspended
  // it, it is asked to take another name as soon as it runs again. The
  // name read while all stood is the one it had.
  Target target("TNAME", {"workers=0", "heavy=75", "stack=900", "renamer=1"});
  ASSERT_TRUE(target.ok()) << "target did not start";
  const DWORD renamer = target.Tid("R001");
  std::atomic<bool> done{false}, asked{false};
  std::thread watcher([&] {
    while (!done) {
      if (target.SuspendCount(renamer) >= 1) {
        target.AskRename();
        asked = true;
        return;
      }
    }
  });
  Peek p = RunPeek({"-c", "-p", std::to_string(target.pid())});
  done = true;
  watcher.join();
  ASSERT_TRUE(asked) << "the renaming thread was never seen suspended";
  EXPECT_NE(CpuRow(p, renamer).find(" [R001]\t"), std::string::npos) << CpuRow(p, renamer);
  // It did take the other name once it ran.
  Peek after = RunPeek({"-c", "-p", std::to_string(target.pid())});
  EXPECT_NE(CpuRow(after, renamer).find(" [LATE]\t"), std::string::npos) << CpuRow(after, renamer);
}

}  // namespace

namespace {

TEST(ProgressLines, TheWalkIsAnnouncedWhileEveryThreadStands) {
  // The trace marks the instants the lines are about: the last of the
  // target's threads suspended, and the first one let run again. The walk
  // is announced between them, the resumption before the first thread
  // runs, and the lines come in the order of a run.
  Target target("TPHASE", {"workers=0", "heavy=75", "stack=900"});
  ASSERT_TRUE(target.ok()) << "target did not start";
  Peek p = RunPeek({"-l", "-c", "-p", std::to_string(target.pid())});
  EXPECT_EQ(p.exit_code, 0u) << p.out;
  int at = -1;
  for (const char* line : {"suspending all user threads", "every thread suspended", "walking thread callstacks",
                           "resuming all user threads", "first thread resumed", "completed all thread activities"}) {
    int next = LineIndex(p, line, at + 1);
    EXPECT_GT(next, at) << "'" << line << "' not after the line before it:\n" << p.out;
    if (next > at) at = next;
  }
  for (DWORD tid : target.Tids()) EXPECT_EQ(target.SuspendCount(tid), 0) << tid;
}

}  // namespace
