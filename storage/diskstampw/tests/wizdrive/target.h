// The wizard process as the driver sees it: its sheet, pages, controls,
// list views and message boxes.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>
#include <vector>

#include "common/handle.h"

// Memory in the target process for messages that carry pointers.
class RemoteBuffer {
 public:
  RemoteBuffer(HANDLE process, size_t size);
  ~RemoteBuffer();
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;
  bool Put(const void* data, size_t size, size_t offset = 0);
  bool Get(void* data, size_t size, size_t offset = 0) const;
  char* At(size_t offset) const { return static_cast<char*>(base_) + offset; }
  LPARAM Address() const { return reinterpret_cast<LPARAM>(base_); }

 private:
  HANDLE process_;
  void* base_ = nullptr;
};

class Target {
 public:
  explicit Target(DWORD pid);
  bool ok() const { return process_.valid(); }
  HANDLE process() const { return process_.get(); }

  HWND Sheet() const;                       // nullptr while none is up
  HWND Page() const;                        // the current page
  HWND Box(const std::string& title) const; // a message box with that caption
  bool AnyBox() const;
  std::string Text(HWND w) const;

  // List views of the current page (control id 1).
  int RowCount(HWND list) const;
  int ColumnCount(HWND list) const;
  std::string CellText(HWND list, int row, int column) const;
  std::vector<int> SelectedRows(HWND list) const;
  bool SetItemState(HWND list, int row, UINT state, UINT mask) const;
  bool HeaderItemRect(HWND list, int column, RECT* rc) const;
  // The row's label bounds, or with LVIR_BOUNDS the whole row.
  bool ItemRect(HWND list, int row, RECT* rc, int part = LVIR_LABEL) const;
  std::string ColumnTitle(HWND list, int column) const;
  // The width of text in the list's font.
  int StringWidth(HWND list, const std::string& text) const;

 private:
  DWORD pid_;
  common::Handle process_;
};

// Polls until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, DWORD timeout_ms = 10000);
LRESULT Send(HWND w, UINT msg, WPARAM wp, LPARAM lp);
