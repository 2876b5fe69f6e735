/*
 * Starts the sp_target program with a ready file and a heartbeat file in its own scratch
 * directory, and waits for the ready file. It then reads the file's key=value lines into info_ and
 * maps the heartbeat file, so a test can read the tick count and set the reset or rename fields
 * while the target runs. The free functions run stackpeek and capture its output, pick one
 * thread's dump section or CPU row out of that output, and build symbol and map files for tests to
 * feed it. Start runs inside the constructors, and ok() reports whether every step succeeded.
 */
#include "target_fixture.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "common/ansi_names.h"

namespace sptest {

// The command line holds only the program and tag here; Start appends the ready=, hb= and extra
// words.
Target::Target(const std::string& tag, const std::vector<std::string>& extra, const std::string& exe)
    : exe_(exe.empty() ? drxtest::TestProgram("sp_target") : exe) {
  command_line_ = exe_ + " " + tag;
  Start(extra, L"");
}

Target::Target(const std::string& tag, const std::wstring& wide_exe) : exe_(common::AnsiFromWide(wide_exe)) {
  command_line_ = exe_ + " " + tag;
  Start({}, wide_exe + common::WideFromAnsi(" " + tag));
}

// Every early return leaves ok_ false. It stays false when the process fails to start, exits
// before writing its file, or the heartbeat cannot be mapped.
void Target::Start(const std::vector<std::string>& extra, const std::wstring& wide_start) {
  std::string ready = dir_ / "ready";
  std::string hb = dir_ / "hb";
  std::string rest = " ready=" + ready + " hb=" + hb;
  for (const std::string& e : extra) rest += " " + e;
  command_line_ += rest;
  if (wide_start.empty()) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    // The process-creation call gets a writable, NUL-terminated copy of the command line, not the
    // string's own buffer.
    std::vector<char> cmd(command_line_.begin(), command_line_.end());
    cmd.push_back('\0');
    if (!drxtest::StartProcess(nullptr, cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                               &pi_)) {
      return;
    }
  } else {
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    // Only the program path and tag need the wide form; the ready, hb and extra words are widened
    // from ANSI.
    std::wstring cmd = wide_start + common::WideFromAnsi(rest);
    if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi_)) {
      return;
    }
  }
  pid_ = pi_.dwProcessId;
  // Polls at most 3000 times with a 10 ms wait on the process each time, so about 30 s. It returns
  // early if the target exits first.
  for (int i = 0; i < 3000; ++i) {
    if (drxtest::FileExists(ready)) break;
    if (WaitForSingleObject(pi_.hProcess, 10) == WAIT_OBJECT_0) return;
  }
  auto text = drxtest::ReadFile(ready);
  if (!text) return;
  for (const std::string& line : drxtest::Lines(*text)) {
    // Splits at the first '=', so a value may itself hold '='. Lines without one are skipped, and
    // a repeated key keeps its last value.
    size_t eq = line.find('=');
    if (eq != std::string::npos) info_[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // Opens the same heartbeat file the target created, with sharing flags that let both processes
  // hold it mapped at once.
  hb_file_.reset(CreateFileA(hb.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!hb_file_.valid()) return;
  hb_mapping_.reset(CreateFileMappingA(hb_file_.get(), nullptr, PAGE_READWRITE, 0, 4096, nullptr));
  if (!hb_mapping_.valid()) return;
  hb_ = static_cast<Heartbeat*>(MapViewOfFile(hb_mapping_.get(), FILE_MAP_WRITE, 0, 0, 4096));
  // The pid check ties the ready file to this child, not to some other process.
  ok_ = hb_ != nullptr && Info("pid") == std::to_string(pid_);
}

Target::~Target() {
  // Waits up to 10 s after terminating, then hands both handles to drxtest::Handle objects that
  // close them at the end of the block.
  if (pi_.hProcess) {
    TerminateProcess(pi_.hProcess, 0);
    WaitForSingleObject(pi_.hProcess, 10000);
    drxtest::Handle process(pi_.hProcess), thread(pi_.hThread);
  }
  if (hb_) UnmapViewOfFile(hb_);
}

std::string Target::Info(const std::string& key) const {
  auto it = info_.find(key);
  return it == info_.end() ? std::string() : it->second;
}

// A missing key reads as an empty string and so parses to 0; Tid below does the same.
uint64_t Target::Hex(const std::string& key) const { return strtoull(Info(key).c_str(), nullptr, 16); }

DWORD Target::Tid(const std::string& thread_name) const {
  return DWORD(strtoul(Info("thread." + thread_name).c_str(), nullptr, 10));
}

// The main thread comes first. The thread.* entries then follow in the map's key order, sorted by
// name, not in start order, and thread.TICK is among them.
std::vector<DWORD> Target::Tids() const {
  std::vector<DWORD> tids{DWORD(strtoul(Info("main").c_str(), nullptr, 10))};
  for (const auto& kv : info_) {
    if (kv.first.rfind("thread.", 0) == 0) tids.push_back(DWORD(strtoul(kv.second.c_str(), nullptr, 10)));
  }
  return tids;
}

bool Target::WaitForTicks(LONG64 beyond, DWORD timeout_ms) const {
  DWORD start = GetTickCount();
  // Unsigned subtraction keeps the elapsed time right even when GetTickCount wraps around.
  while (GetTickCount() - start < timeout_ms) {
    if (hb_ && hb_->ticks > beyond) return true;
    Sleep(5);
  }
  return false;
}

int Target::SuspendCount(DWORD tid) const {
  drxtest::Handle h(OpenThread(THREAD_SUSPEND_RESUME, FALSE, tid));
  if (!h.valid()) return -1;
  // SuspendThread returns the count before this call, so one suspend and one resume leave the
  // thread as it was. A failed call returns DWORD(-1), which reads as -1.
  DWORD prior = SuspendThread(h.get());
  ResumeThread(h.get());
  return int(prior);
}

void Target::End() const {
  if (pi_.hProcess) TerminateProcess(pi_.hProcess, 9);
}

void Target::Thaw(DWORD tid) const {
  drxtest::Handle h(OpenThread(THREAD_SUSPEND_RESUME, FALSE, tid));
  if (!h.valid()) return;
  while (true) {
    DWORD prior = ResumeThread(h.get());
    // ResumeThread returns the count before the call, so a result of 1 or less means the thread
    // now runs. For a count of 3 the loop sees 3, 2, 1 and stops. A failure also stops it.
    if (prior == DWORD(-1) || prior <= 1) break;
  }
}

Peek RunPeek(const std::vector<std::string>& args, const std::map<std::string, std::optional<std::string>>& env) {
  drxtest::RunSpec launch;
  launch.program = drxtest::Program("stackpeek");
  launch.args = args;
  launch.env = env;
  // Each run has a 60 s limit; Lf drops the CRs before the output is split into lines.
  launch.timeout_ms = 60000;
  drxtest::RunResult r = drxtest::Run(launch);
  Peek p;
  p.out = drxtest::Lf(r.out);
  p.exit_code = r.exit_code;
  p.lines = drxtest::Lines(p.out);
  return p;
}

Peek RunPeekWide(const std::vector<std::wstring>& args) {
  Peek p;
  // 0xDEAD remains the exit code when a file cannot be opened, the process cannot start, or it
  // runs past 60 s and is terminated.
  p.exit_code = 0xDEAD;
  drxtest::ScratchDir dir("spwide");
  const std::string out_path = dir / "out.txt";
  // Inheritable handles are needed because the child takes NUL as stdin and the output file as
  // both stdout and stderr.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  drxtest::Handle out(CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  drxtest::Handle in(CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                                 nullptr));
  if (!out.valid() || !in.valid()) return p;
  std::wstring cmd = L"\"" + common::WideFromAnsi(drxtest::Program("stackpeek")) + L"\"";
  for (const std::wstring& a : args) cmd += L" \"" + a + L"\"";
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in.get();
  si.hStdOutput = out.get();
  si.hStdError = out.get();
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessW(nullptr, &cmd[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) return p;
  drxtest::Handle process(pi.hProcess), thread(pi.hThread);
  if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 0xDEAD);
    WaitForSingleObject(process.get(), 10000);
  } else {
    DWORD code = 0xDEAD;
    GetExitCodeProcess(process.get(), &code);
    p.exit_code = code;
  }
  // Our write handle is closed before the file is read back.
  out.reset();
  p.out = drxtest::Lf(drxtest::ReadFile(out_path).value_or(""));
  p.lines = drxtest::Lines(p.out);
  return p;
}

std::vector<std::string> DumpSection(const Peek& peek, DWORD tid) {
  std::vector<std::string> section;
  bool in_dump = false, in_section = false;
  std::string head = "tid[" + std::to_string(tid) + "]";
  for (const std::string& line : peek.lines) {
    // Nothing counts before the dump header, so a "tid[N]" in an earlier table cannot start a
    // section.
    if (line == "****  Thread stack dump ****") in_dump = true;
    if (!in_dump) continue;
    if (!in_section) {
      size_t at = line.find(head);
      // A section starts where the tid head opens the line, or on a line marked with '#'. The
      // first empty line after it ends the section.
      if (at != std::string::npos && (at == 0 || line[0] == '#')) {
        in_section = true;
        section.push_back(line);
      }
      continue;
    }
    if (line.empty()) break;
    section.push_back(line);
  }
  return section;
}

std::string CpuRow(const Peek& peek, DWORD tid) {
  char want[16];
  // Matches the table's right-aligned column: tid 4242 becomes "  4242".
  snprintf(want, sizeof want, "%6d", int(tid));
  bool in_table = false;
  for (const std::string& line : peek.lines) {
    // Either header starts a table, and the dump header ends it.
    if (line.find("**** Thread CPU usage statistics ****") != std::string::npos ||
        line.find("**** Suspended Threads ****") != std::string::npos) {
      in_table = true;
      continue;
    }
    if (line.find("****  Thread stack dump ****") != std::string::npos) in_table = false;
    if (!in_table) continue;
    // A leading '#' or '*' marker is stripped before matching, but the whole line is returned.
    // After the six columns there must be the line's end, a space or a tab.
    std::string body = (!line.empty() && (line[0] == '#' || line[0] == '*')) ? line.substr(1) : line;
    if (body.compare(0, strlen(want), want) == 0 && (body.size() == 6 || body[6] == ' ' || body[6] == '\t'))
      return line;
  }
  return "";
}

namespace {

void Put64(std::string* s, uint64_t v) {
  // Little-endian: 0x0102 becomes the bytes 02 01 followed by six zero bytes.
  for (int i = 0; i < 8; ++i) s->push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

// The layout is the magic, the count, an optional word 1, the addresses, each name's string
// offset, the NUL-terminated names, and then a trailing magic and the link base. For the names "a"
// and "bc", the offsets are 0 and 2.
std::string SymFile(const std::vector<SymSpec>& symbols, uint64_t link_base, bool header_word_zero) {
  std::string strings;
  std::vector<uint64_t> offsets;
  for (const SymSpec& s : symbols) {
    offsets.push_back(strings.size());
    strings += s.name;
    strings.push_back('\0');
  }
  std::string out = "DSYMAM64";
  Put64(&out, symbols.size());
  // With a header word of 0 the address table begins at 16, so the first
  // address is that word (and must be 0).
  if (!header_word_zero) Put64(&out, 1);
  for (const SymSpec& s : symbols) Put64(&out, s.address);
  for (uint64_t o : offsets) Put64(&out, o);
  out += strings;
  out += "DSYMAM64";
  Put64(&out, link_base);
  return out;
}

std::string MapFile(uint64_t preferred, const std::vector<SymSpec>& symbols) {
  char line[512];
  std::string out = "\n sp_target\n\n Timestamp is 5f000000 (Thu Jan 01 00:00:00 2026)\n\n";
  snprintf(line, sizeof line, " Preferred load address is %016llx\n\n", (unsigned long long)preferred);
  out += line;
  out += " Start         Length     Name                   Class\n";
  out += " 0001:00000000 00001000H .text                   CODE\n\n";
  out += "  Address         Publics by Value              Rva+Base       Lib:Object\n\n";
  for (const SymSpec& s : symbols) {
    // The section offset is the address minus 0x1000, and Rva+Base is preferred plus the address.
    // For preferred 0x140000000 and address 0x1530 that gives 0001:00000530 and 0000000140001530.
    snprintf(line, sizeof line, " 0001:%08llx       %-26s %016llx f   target.o\n",
             (unsigned long long)(s.address - 0x1000), s.name.c_str(), (unsigned long long)(preferred + s.address));
    out += line;
  }
  // The last publics line has an Rva+Base column that is not all hex digits.
  out += " 0002:00000010       not_an_address             00000001800zz010     target.o\n";
  out += "\n entry point at        0001:00000530\n";
  return out;
}

}  // namespace sptest
