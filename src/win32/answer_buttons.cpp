#include "win32/answer_buttons.h"

#include <string_view>
#include <utility>

namespace kr29 {
namespace {

// A box is activated once it has its buttons and before it is first drawn.
LRESULT CALLBACK RenameAnswers(int code, WPARAM window, LPARAM details) {
  wchar_t class_name[16] = {};
  const auto box = reinterpret_cast<HWND>(window);
  if (code == HCBT_ACTIVATE && GetClassNameW(box, class_name, 16) > 0 &&
      std::wstring_view(class_name) == L"#32770") {
    for (const auto& [id, text] : {std::pair{IDYES, L"&Да"}, std::pair{IDNO, L"&Нет"}}) {
      if (HWND button = GetDlgItem(box, id); button != nullptr) {
        SetWindowTextW(button, text);
      }
    }
  }
  return CallNextHookEx(nullptr, code, window, details);
}

}  // namespace

RussianAnswerButtons::RussianAnswerButtons()
    : hook_(SetWindowsHookExW(WH_CBT, RenameAnswers, nullptr, GetCurrentThreadId())) {}

RussianAnswerButtons::~RussianAnswerButtons() {
  if (hook_ != nullptr) {
    UnhookWindowsHookEx(hook_);
  }
}

}  // namespace kr29
