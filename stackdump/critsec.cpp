// The critical-section report: the list that the native layer keeps of
// every critical section of the target, found through the symbol handler.
#include <windows.h>
#include <dbghelp.h>

#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "instance.h"
#include "records.h"

namespace stackpeek {

namespace {

// Caps the walk, so that a list that never returns to its head still ends.
constexpr int kMaxEntries = 100000;

// Target-side debug record; next lies at byte 16, which is where the list links point.
struct CritSecDebug {
  uint16_t type;
  uint16_t creator_back_trace_index;
  uint32_t pad;
  uint64_t critical_section;
  uint64_t next;
  uint64_t prev;
  uint32_t entry_count;
  uint32_t contention_count;
  uint32_t flags;
  uint16_t creator_back_trace_index_high;
  uint16_t spare;
};
static_assert(sizeof(CritSecDebug) == 48, "debug record layout");

// Target-side critical section with 64-bit pointer fields; only its counts, owner, semaphore and
// spin count are printed.
struct CritSec {
  uint64_t debug_info;
  int32_t lock_count;
  int32_t recursion_count;
  uint64_t owning_thread;
  uint64_t lock_semaphore;
  uint64_t spin_count;
};
static_assert(sizeof(CritSec) == 40, "critical section layout");

// Zeroed so that the name reads empty if a lookup fills nothing; the 2,001 extra bytes hold a
// 2,000-character name and its terminator.
struct SymbolBuffer {
  SymbolBuffer() {
    memset(bytes, 0, sizeof bytes);
    info()->SizeOfStruct = 88;
    info()->MaxNameLen = 2000;
  }
  SYMBOL_INFO* info() { return reinterpret_cast<SYMBOL_INFO*>(bytes); }
  alignas(8) uint8_t bytes[sizeof(SYMBOL_INFO) + 2001];
};

bool ReadExact(HANDLE process, uint64_t address, void* buffer, size_t length) {
  SIZE_T got = 0;
  // A partial read counts as failure.
  return ReadProcessMemory(process, reinterpret_cast<void*>(address), buffer, length, &got) && got == length;
}

}  // namespace

int DumpCriticalSections(HANDLE process) {
  printf("\n\nDumping Critical sections List\n");
  char search[2048] = {};
  if (SymGetSearchPath(process, search, sizeof search)) {
    // Terminated here in case the path filled the whole buffer.
    search[sizeof search - 1] = '\0';
    printf("\nSymbol search path: %s", search);
  } else {
    printf("\nSymGetSearchPath returned error : %d", int(GetLastError()));
  }
  SymbolBuffer head_symbol;
  if (!SymFromName(process, "ntdll!RtlCriticalSectionList", head_symbol.info())) {
    printf("\n\nUnable to resolve ntdll!RtlCriticalSectionList,errorcode %d \n", int(GetLastError()));
    printf("Please provide correct Microsoft Symbol path using -sym <MS symbol path>\n");
    fflush(stdout);
    return 0;
  }
  uint64_t head = head_symbol.info()->Address;
  uint64_t link = 0;
  // The head's first eight bytes are the first link; the walk ends when a link comes back to head.
  if (!ReadExact(process, head, &link, sizeof link)) {
    printf("\nCould not read _RTL_CRITICAL_SECTION_DEBUG. Error = %X\n", unsigned(GetLastError()));
    return 0;
  }
  printf("\n----Critical sections List-----\n");
  std::unordered_set<uint64_t> seen;
  int counter = 1;
  while (link != head) {
    // Stops on a null link, on more than kMaxEntries records, or on a repeated link (a loop that
    // skips the head); counter - 1 is how many were printed.
    if (link == 0 || counter > kMaxEntries || !seen.insert(link).second) {
      printf("\nCritical sections list does not lead back to its head, stopped after %d entries\n", counter - 1);
      fflush(stdout);
      return 0;
    }
    CritSecDebug debug;
    // The link points at the record's next field, so subtracting 16 gives the record's start.
    if (!ReadExact(process, link - 16, &debug, sizeof debug)) {
      printf("\nCould not read _RTL_CRITICAL_SECTION_DEBUG. Error = %X\n", unsigned(GetLastError()));
      fflush(stdout);
      return 0;
    }
    CritSec cs;
    if (!ReadExact(process, debug.critical_section, &cs, sizeof cs)) {
      printf("\nCould not read _RTL_CRITICAL_SECTION. Error = %X\n", unsigned(GetLastError()));
      fflush(stdout);
      return 0;
    }
    SymbolBuffer symbol;
    DWORD64 displacement = 0;
    // Stays empty when no symbol covers the address, which prints "(symbol not found)".
    char name[2001] = {};
    if (SymFromAddr(process, debug.critical_section, &displacement, symbol.info())) {
      CopyBounded(name, sizeof name, symbol.info()->Name);
    }
    char address[17], owner[17], spin[17], semaphore[17];
    printf("\n****** Critsec %d  ********", counter);
    printf("\nCritsec %s at %s", name[0] ? name : "(symbol not found)", Hex16(debug.critical_section, address));
    printf("\nOwning thread %d : 0x%s LockCount=%d RecursionCount=%d SpinCount=0x%s LockSemaphore=0x%s\n",
           int(cs.owning_thread), Hex16(cs.owning_thread, owner), int(cs.lock_count), int(cs.recursion_count),
           Hex16(cs.spin_count, spin), Hex16(cs.lock_semaphore, semaphore));
    link = debug.next;
    ++counter;
  }
  printf("\n---End of Critical Sections---\n");
  fflush(stdout);
  // Gives 1 only when the walk has come back to the head; every failure gives 0.
  return 1;
}

}  // namespace stackpeek
