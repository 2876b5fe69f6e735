// The disk-stamping library's calls as the wizard makes them, timed, for
// bench/rawcopy/disk_table.sh: the walk over every partition, a generated
// name for each, and one run that stamps them all.
//   disk_table_driver.exe DRXIMR.dll      (the table: DRXIMR_DISKS)
// Prints "<rows> <walk s> <names s> <run s>"; exit 1 when a call fails.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "drximr.h"

namespace {

double Now() {
  LARGE_INTEGER f, c;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&c);
  return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

template <typename Fn>
Fn Bind(HMODULE module, int ordinal) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCEA(ordinal))));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HMODULE module = LoadLibraryA(argv[1]);
  if (module == nullptr) return 2;
  auto first = Bind<drximr_first_fn>(module, DRXIMR_ORD_FIRST);
  auto next = Bind<drximr_next_fn>(module, DRXIMR_ORD_NEXT);
  auto generate = Bind<drximr_generate_name_fn>(module, DRXIMR_ORD_GENERATE_NAME);
  auto run = Bind<drximr_run_fn>(module, DRXIMR_ORD_RUN);
  if (!first || !next || !generate || !run) return 2;

  double t0 = Now();
  void* session = nullptr;
  DrxImrRecord record;
  std::vector<std::string> devices;
  int result = first(&session, 0, &record);
  for (; result == DRXIMR_FILLED; result = next(session, &record)) devices.push_back(record.device);
  if (result != DRXIMR_NO_MORE) return 1;
  double t1 = Now();
  std::vector<std::string> args = {"diskstampw", "-add", "-force"};
  char name[DRXIMR_NAME_BUFFER] = "";
  for (const std::string& device : devices) {
    if (generate(session, "DATA", name) != 0) return 1;
    args.push_back(device);
    args.push_back(name);
  }
  double t2 = Now();
  std::vector<char*> vector;
  for (std::string& a : args) vector.push_back(&a[0]);
  if (run(session, static_cast<int>(vector.size()), vector.data()) != 0) return 1;
  double t3 = Now();
  printf("%zu %.3f %.3f %.3f\n", devices.size(), t1 - t0, t2 - t1, t3 - t2);
  return 0;
}
