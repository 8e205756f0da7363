#include "win32/owned_dialog.h"

#include <string>

namespace kr29 {
namespace {

thread_local OwnedDialog* waiting = nullptr;

bool IsDialog(HWND window) {
  wchar_t class_name[16] = {};
  GetClassNameW(window, class_name, 16);
  return std::wstring(class_name) == L"#32770";
}

}  // namespace

OwnedDialog::OwnedDialog(HWND owner)
    : owner_(owner),
      hook_(SetWindowsHookExW(WH_CBT, OnCreate, nullptr, GetCurrentThreadId())),
      outer_(waiting) {
  waiting = this;
}

OwnedDialog::~OwnedDialog() {
  waiting = outer_;
  if (hook_ != nullptr) {
    UnhookWindowsHookEx(hook_);
  }
}

// The window exists but is not shown yet: its owner is set before anything is drawn of it.
LRESULT CALLBACK OwnedDialog::OnCreate(int code, WPARAM wparam, LPARAM lparam) {
  const auto window = reinterpret_cast<HWND>(wparam);
  if (code == HCBT_CREATEWND && waiting != nullptr && waiting->box_ == nullptr &&
      IsDialog(window)) {
    waiting->box_ = window;
    SetWindowLongPtrW(window, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(waiting->owner_));
  }
  return CallNextHookEx(nullptr, code, wparam, lparam);
}

}  // namespace kr29
