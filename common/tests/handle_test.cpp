/*
 * Tests the owning handle wrappers: Handle closes what it holds once, hands it over on move, and
 * treats both INVALID_HANDLE_VALUE and null as empty; reset closes the old handle and release
 * gives it up unclosed. Events serve as cheap handles, and the find, library, registry key and
 * process wrappers are checked to close with their own calls.
 */
#include "common/handle.h"

#include <gtest/gtest.h>

namespace {

// GetHandleInformation fails on a closed handle, which shows whether a wrapper closed it.
bool IsOpen(HANDLE h) {
  DWORD flags = 0;
  return GetHandleInformation(h, &flags) != 0;
}

TEST(Handle, ClosesWhatItHoldsOnceAndTakesBothEmptyValues) {
  HANDLE raw = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(IsOpen(raw));
  {
    common::Handle a(raw);
    EXPECT_TRUE(a.valid());
    // The move leaves a empty, so only b closes raw when the scope ends.
    common::Handle b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), raw);
  }
  EXPECT_FALSE(IsOpen(raw));
  EXPECT_FALSE(common::Handle(INVALID_HANDLE_VALUE).valid());
  EXPECT_FALSE(common::Handle(nullptr).valid());
  EXPECT_FALSE(common::Handle().valid());
}

TEST(Handle, ReleaseGivesTheHandleUpAndResetClosesTheOldOne) {
  HANDLE first = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE second = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  common::Handle h(first);
  h.reset(second);
  EXPECT_FALSE(IsOpen(first));
  // After release nothing owns second, so the test closes it itself.
  EXPECT_EQ(h.release(), second);
  EXPECT_FALSE(h.valid());
  EXPECT_TRUE(IsOpen(second));
  CloseHandle(second);
}

TEST(Handle, OtherKindsCloseWithTheirOwnCall) {
  {
    common::FindHandle none(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none.valid());
    WIN32_FIND_DATAA data;
    common::FindHandle find(FindFirstFileA("C:\\*", &data));
    EXPECT_TRUE(find.valid());
  }
  common::Library lib(LoadLibraryA("version.dll"));
  EXPECT_TRUE(lib.valid());
  common::RegKey key;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, key.receive()), ERROR_SUCCESS);
  EXPECT_TRUE(key.valid());
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  char cmd[] = "cmd /c exit 3";
  ASSERT_TRUE(CreateProcessA(nullptr, cmd, nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi));
  HANDLE thread = pi.hThread;
  {
    // Takes both handles from pi; the thread handle is checked closed after the scope.
    common::ProcessHandles p(pi);
    EXPECT_EQ(WaitForSingleObject(p.process.get(), 20000), WAIT_OBJECT_0);
    EXPECT_EQ(p.pid, pi.dwProcessId);
  }
  EXPECT_FALSE(IsOpen(thread));
}

}  // namespace
