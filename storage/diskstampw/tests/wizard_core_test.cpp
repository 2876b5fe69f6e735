// The wizard's record walks against a library that misbehaves in ways the
// stand-in never does: here, a generated name that does not fit a label.
// The error box the walk shows is answered by a helper thread.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/handle.h"
#include "stamp_library.h"
#include "wizard_context.h"

namespace {

// Only the address of this token is used, as the session handle that FakeFirst hands out.
int g_session_token;
std::string g_generated;

// FakeFirst yields a single free partition and FakeNext ends the walk at once, so the context
// holds exactly one record.
int FakeFirst(void** session, int, DrxImrRecord* r) {
  *session = &g_session_token;
  snprintf(r->device, sizeof r->device, "%s", "\\Device\\Harddisk1\\Partition1");
  snprintf(r->status, sizeof r->status, "%s", "Unstamped");
  r->size_mb = 100;
  r->state = DRXIMR_STATE_FREE;
  return DRXIMR_FILLED;
}
int FakeNext(void*, DrxImrRecord*) { return DRXIMR_NO_MORE; }
int FakeGenerate(void*, const char*, char* name) {
  // snprintf cuts the name to DRXIMR_NAME_BUFFER, so a name of DRXIMR_NAME_BUFFER-1 characters
  // arrives whole, longer than a label can hold.
  snprintf(name, DRXIMR_NAME_BUFFER, "%s", g_generated.c_str());
  return 0;
}
char* FakeErrorText(void*, char* buffer, int size) {
  snprintf(buffer, static_cast<size_t>(size), "%s", "generated name too long");
  return buffer;
}

// Answers every "Diskstamp Error" box with OK and keeps its text.
class BoxAnswerer {
 public:
  // The thread starts at construction and polls every 10 ms until the destructor sets stop_, after
  // which the destructor waits up to 5 s for it to end.
  BoxAnswerer() { thread_.reset(CreateThread(nullptr, 0, Main, this, 0, nullptr)); }
  ~BoxAnswerer() {
    stop_ = true;
    WaitForSingleObject(thread_.get(), 5000);
  }
  int boxes() const { return boxes_; }
  std::string text() const { return text_; }

 private:
  static DWORD WINAPI Main(LPVOID p) {
    auto* self = static_cast<BoxAnswerer*>(p);
    while (!self->stop_) {
      // "#32770" is the dialog window class, and message boxes belong to it; the box is matched by
      // its title.
      HWND box = FindWindowA("#32770", "Diskstamp Error");
      if (box != nullptr && IsWindowVisible(box)) {
        char text[256] = "";
        GetWindowTextA(GetDlgItem(box, 0xFFFF), text, sizeof text);
        self->text_ = text;
        self->boxes_++;
        // SendMessageA returns only once the box has handled OK. The loop then waits for the box
        // to close so that the same box is not counted twice.
        SendMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        while (IsWindow(box) && !self->stop_) Sleep(10);
      }
      Sleep(10);
    }
    return 0;
  }
  common::Handle thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int> boxes_{0};
  std::string text_;
};

class WizardCoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the entry points the walk calls are replaced in the shared g_stamp.
    g_stamp.first = FakeFirst;
    g_stamp.next = FakeNext;
    g_stamp.generate_name = FakeGenerate;
    g_stamp.error_text = FakeErrorText;
    // Any window can carry the context property that wizard_context reads, so a plain hidden
    // STATIC window is enough here.
    sheet_ = CreateWindowExA(0, "STATIC", "sheet", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(sheet_, nullptr);
    ctx_ = new_wizard_context(sheet_);
    SetPropA(sheet_, kContextProperty, ctx_);
    DiskRecord* r = first_disk_record(ctx_, nullptr);
    ASSERT_NE(r, nullptr);
    // Marking the record selected is what lets first_selected_record return it and generate a name
    // for it.
    r->selected = 1;
    snprintf(ctx_->prefix, sizeof ctx_->prefix, "%s", "DATA");
  }
  void TearDown() override {
    free_wizard_context(sheet_);
    DestroyWindow(sheet_);
  }
  HWND sheet_ = nullptr;
  WizardContext* ctx_ = nullptr;
};

TEST_F(WizardCoreTest, AGeneratedNameLongerThanALabelIsNotCopied) {
  // This name is one character short of the name buffer and longer than a label, so the walk must
  // show the library's text and leave the label empty.
  g_generated = std::string(DRXIMR_NAME_BUFFER - 1, 'N');
  BoxAnswerer answerer;
  DiskRecord* r = first_selected_record(ctx_, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->lib.label, "");
  // Nothing ran over into the fields after the label.
  EXPECT_STREQ(r->lib.status, "Unstamped");
  EXPECT_STREQ(r->lib.device, "\\Device\\Harddisk1\\Partition1");
  EXPECT_EQ(answerer.boxes(), 1);
  EXPECT_EQ(answerer.text(), "generated name too long");
}

TEST_F(WizardCoreTest, AGeneratedNameOfExactlyALabelsLengthIsTaken) {
  // A name of exactly DRXIMR_LABEL_MAX characters fits the label with its terminator, so it is
  // copied and no box appears.
  g_generated = std::string(DRXIMR_LABEL_MAX, 'M');
  BoxAnswerer answerer;
  DiskRecord* r = first_selected_record(ctx_, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r->lib.label), g_generated);
  EXPECT_STREQ(r->lib.status, "Unstamped");
  EXPECT_EQ(answerer.boxes(), 0);
}

}  // namespace
