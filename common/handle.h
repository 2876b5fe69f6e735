// Owners of the system's handles: each closes what it holds once, when it
// goes or is reset, and can be moved but not copied.
#pragma once

#include <windows.h>

#include <utility>

namespace common {

// One owner for every kind of handle; Traits says what an empty value is,
// which values hold nothing, and how a held one is closed.
template <class Traits>
class Owner {
 public:
  using Value = typename Traits::Value;

  Owner() = default;
  explicit Owner(Value value) : value_(value) {}
  ~Owner() { reset(); }
  Owner(Owner&& other) noexcept : value_(other.release()) {}
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  Value get() const { return value_; }
  bool valid() const { return Traits::Holds(value_); }
  explicit operator bool() const { return valid(); }
  // Gives the value up without closing it.
  Value release() { return std::exchange(value_, Traits::Empty()); }
  // Closes what is held, then holds value.
  void reset(Value value = Traits::Empty()) {
    Value old = std::exchange(value_, value);
    if (Traits::Holds(old)) Traits::Close(old);
  }
  // For a call that hands a new value back through a pointer: whatever was
  // held is closed first.
  Value* receive() {
    reset();
    return &value_;
  }

 private:
  Value value_ = Traits::Empty();
};

// Files, processes, threads, events, pipes, mappings: both NULL and
// INVALID_HANDLE_VALUE hold nothing (CreateFile fails with the one,
// most other calls with the other).
struct KernelHandleTraits {
  using Value = HANDLE;
  static Value Empty() { return nullptr; }
  static bool Holds(Value h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Value h) { CloseHandle(h); }
};
using Handle = Owner<KernelHandleTraits>;

// A search of FindFirstFile / FindFirstFileEx.
struct FindHandleTraits {
  using Value = HANDLE;
  static Value Empty() { return INVALID_HANDLE_VALUE; }
  static bool Holds(Value h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Value h) { FindClose(h); }
};
using FindHandle = Owner<FindHandleTraits>;

// A library of LoadLibrary / LoadLibraryEx.
struct LibraryTraits {
  using Value = HMODULE;
  static Value Empty() { return nullptr; }
  static bool Holds(Value h) { return h != nullptr; }
  static void Close(Value h) { FreeLibrary(h); }
};
using Library = Owner<LibraryTraits>;

// A registry key of RegOpenKeyEx / RegCreateKeyEx. The predefined roots
// (HKEY_LOCAL_MACHINE and the others) are never owned.
struct RegKeyTraits {
  using Value = HKEY;
  static Value Empty() { return nullptr; }
  static bool Holds(Value h) { return h != nullptr; }
  static void Close(Value h) { RegCloseKey(h); }
};
using RegKey = Owner<RegKeyTraits>;

// The process and thread handles that CreateProcess hands back.
struct ProcessHandles {
  ProcessHandles() = default;
  explicit ProcessHandles(const PROCESS_INFORMATION& info)
      : process(info.hProcess), thread(info.hThread), pid(info.dwProcessId), tid(info.dwThreadId) {}
  Handle process;
  Handle thread;
  DWORD pid = 0;
  DWORD tid = 0;
};

}  // namespace common
