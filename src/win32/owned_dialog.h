#pragma once

#include <windows.h>

namespace kr29 {

// While it exists, the next dialog box that this thread creates (a message box) is owned by
// `owner` from its creation on, so that the system and the window manager keep it in front of
// `owner`. Given to MessageBoxW, an owner would be disabled while the box is open; this one
// stays usable.
class OwnedDialog {
 public:
  explicit OwnedDialog(HWND owner);
  ~OwnedDialog();
  OwnedDialog(const OwnedDialog&) = delete;
  OwnedDialog& operator=(const OwnedDialog&) = delete;

  // The box, once created.
  HWND Box() const { return box_; }

 private:
  static LRESULT CALLBACK OnCreate(int code, WPARAM wparam, LPARAM lparam);

  HWND owner_;
  HWND box_ = nullptr;
  HHOOK hook_;
  OwnedDialog* outer_;
};

}  // namespace kr29
