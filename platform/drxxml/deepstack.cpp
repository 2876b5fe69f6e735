// Transformations run on a thread of their own whose stack holds the
// deepest recursion the library allows; a stack that runs out all the
// same ends the process with a message and a failure code, never 0.
#include <windows.h>

#include "internal.h"

namespace drxxml {

namespace {

// What the worker thread runs and what it gives back.
struct Job {
  Ctx* ctx;
  const std::function<XmlStatus()>* body;
  XmlStatus status = XMLERR_OK;
};

DWORD WINAPI JobMain(void* p) {
  Job* job = static_cast<Job*>(p);
  // Room for the handler below to run in when the stack is exhausted.
  ULONG guarantee = 64 * 1024;
  SetThreadStackGuarantee(&guarantee);
  {
    // libxml2 keeps its error handlers per thread.
    ErrorScope errors(job->ctx);
    job->status = (*job->body)();
  }
  return 0;
}

// The last resort: stderr by the system call alone, as little stack as can be.
LONG CALLBACK StackExhausted(EXCEPTION_POINTERS* info) {
  if (info == nullptr || info->ExceptionRecord == nullptr ||
      info->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
    return EXCEPTION_CONTINUE_SEARCH;
  static const char kText[] = "drxxml: error: stack exhausted; the process ends\r\n";
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), kText, sizeof kText - 1, &written, nullptr);
  TerminateProcess(GetCurrentProcess(), EXCEPTION_STACK_OVERFLOW);
  return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

void GuardStackExhaustion() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  AddVectoredExceptionHandler(1, StackExhausted);
}

XmlStatus OnDeepStack(Ctx* ctx, const std::function<XmlStatus()>& body) {
  Job job{ctx, &body};
  HANDLE thread = CreateThread(nullptr, kDeepStackBytes, JobMain, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) {
    Report(ctx, "error", XMLERR_NO_MEMORY, "no thread for the transformation");
    return XMLERR_NO_MEMORY;
  }
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return job.status;
}

}  // namespace drxxml
