// Times, inside one process, getting a stylesheet ready to run, each way
// ROUNDS times, and prints the median of each in milliseconds:
//   source   parsed from its files and compiled by the XSLT processor
//            (XmlLoadDom, XmlXslCreate), as xform does;
//   compile  compiled to byte code (XmlStylevmCompileFile), as stylevm -c;
//   load     loaded from its byte code (XmlStylevmSetBytecodeFile).
// Start-up and the transformation are left out, so that the load alone
// is measured.
//   stylevm_loadbench STYLESHEET BYTECODE ROUNDS [load]
// With "load", only the load is repeated (for a profiler).
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "drxxml.h"

namespace {

// The clock (QueryPerformanceCounter), in milliseconds: the library may do
// the work on a thread of its own (one with a deep stack), and the caller
// waits for it. Processor times are counted in ticks of 10 ms or more,
// too coarse for a load of tens of milliseconds; the median of the rounds
// keeps the disturbance of a shared machine out.
double Now() {
  LARGE_INTEGER count, frequency;
  QueryPerformanceCounter(&count);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(count.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && strcmp(argv[4], "load") == 0)) {
    fprintf(stderr, "usage: stylevm_loadbench STYLESHEET BYTECODE ROUNDS [load]\n");
    return 2;
  }
  const int rounds = atoi(argv[3]);
  const bool load_only = argc == 5;
  XmlStatus st = 0;
  XmlCtx* ctx = XmlCreateNew(&st, "loadbench", nullptr, nullptr, nullptr, nullptr);
  if (ctx == nullptr || rounds < 1) return 2;
  std::vector<double> source, compile, load;
  for (int i = 0; i < rounds; ++i) {
    if (load_only) {
      XmlStylevm* vm = XmlStylevmCreate(ctx, nullptr);
      st = XmlStylevmSetBytecodeFile(vm, argv[2]);
      XmlStylevmDestroy(vm);
      if (st != 0) { fprintf(stderr, "load failed: %u\n", st); return 1; }
      continue;
    }
    double s0 = Now();
    XmlDoc* doc = XmlLoadDom(ctx, &st, "file", argv[1], nullptr);
    XmlXslProc* proc = doc != nullptr ? XmlXslCreate(ctx, doc, nullptr, &st) : nullptr;
    double s1 = Now();
    if (proc == nullptr) { fprintf(stderr, "processor failed: %u\n", st); return 1; }
    XmlXslDestroy(proc);
    ctx->ctxops->DocumentFree(ctx, doc);
    source.push_back(s1 - s0);

    XmlStylevmComp* comp = XmlStylevmCreateComp(ctx);
    double t0 = Now();
    const unsigned char* code = XmlStylevmCompileFile(comp, argv[1], nullptr, 0, &st);
    double t1 = Now();
    XmlStylevmDestroyComp(comp);
    if (code == nullptr) { fprintf(stderr, "compile failed: %u\n", st); return 1; }
    compile.push_back(t1 - t0);

    XmlStylevm* vm = XmlStylevmCreate(ctx, nullptr);
    t0 = Now();
    st = XmlStylevmSetBytecodeFile(vm, argv[2]);
    t1 = Now();
    XmlStylevmDestroy(vm);
    if (st != 0) { fprintf(stderr, "load failed: %u\n", st); return 1; }
    load.push_back(t1 - t0);
  }
  if (load_only) return 0;
  printf("source %.2f\ncompile %.2f\nload %.2f\n", Median(source), Median(compile), Median(load));
  ctx->ctxops->ContextDestroy(ctx);
  return 0;
}
