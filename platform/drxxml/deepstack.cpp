// Transformations run on a stack that holds the deepest recursion the
// library allows (the caller's, when it is deep enough, else a thread's); a stack that runs out all the
// same ends the process with a message and a failure code, never 0.
#include <windows.h>

#include "internal.h"

namespace drxxml {

namespace {

// One thread, made at the first transformation and kept for the process:
// making a thread for each call costs more than many transformations.
class Worker {
 public:
  XmlStatus Run(Ctx* ctx, const std::function<XmlStatus()>& body) {
    if (thread_ == nullptr && !Start()) {
      Report(ctx, "error", XMLERR_NO_MEMORY, "no thread for the transformation");
      return XMLERR_NO_MEMORY;
    }
    if (GetCurrentThreadId() == id_) return body();  // already on the deep stack
    ctx_ = ctx;
    body_ = &body;
    SetEvent(go_);
    WaitForSingleObject(done_, INFINITE);
    body_ = nullptr;
    return status_;
  }

 private:
  bool Start() {
    go_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    done_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (go_ == nullptr || done_ == nullptr) return false;
    thread_ = CreateThread(nullptr, kDeepStackBytes, Main, this, STACK_SIZE_PARAM_IS_A_RESERVATION, &id_);
    return thread_ != nullptr;
  }

  static DWORD WINAPI Main(void* p) {
    Worker* w = static_cast<Worker*>(p);
    // Room for the handler below to run in when the stack is exhausted.
    ULONG guarantee = 64 * 1024;
    SetThreadStackGuarantee(&guarantee);
    for (;;) {
      WaitForSingleObject(w->go_, INFINITE);
      {
        // libxml2 keeps its error handlers per thread.
        ErrorScope errors(w->ctx_);
        w->status_ = (*w->body_)();
      }
      SetEvent(w->done_);
    }
  }

  HANDLE thread_ = nullptr, go_ = nullptr, done_ = nullptr;
  DWORD id_ = 0;
  Ctx* ctx_ = nullptr;
  const std::function<XmlStatus()>* body_ = nullptr;
  XmlStatus status_ = XMLERR_OK;
};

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
  ULONG guarantee = 64 * 1024;
  SetThreadStackGuarantee(&guarantee);
  AddVectoredExceptionHandler(1, StackExhausted);
}

XmlStatus OnDeepStack(Ctx* ctx, const std::function<XmlStatus()>& body) {
  // A caller whose own stack is deep enough (the drivers reserve one) runs
  // the body where it is: a thread start costs tens of milliseconds under Wine.
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(&region, &region, sizeof region) == sizeof region &&
      static_cast<size_t>(reinterpret_cast<char*>(&region) - static_cast<char*>(region.AllocationBase)) >=
          kDeepStackBytes) {
    ErrorScope errors(ctx);
    return body();
  }
  static Worker worker;
  return worker.Run(ctx, body);
}

}  // namespace drxxml
