// The question's buttons as the user reads them, on a system in another language (the test
// runs under an English locale).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/win32/display.h"
#include "win32/message_box.h"

namespace kr29::testing {
namespace {

struct SeenButtons {
  std::wstring yes;
  std::wstring no;
  bool seen = false;
};
SeenButtons* seen_buttons = nullptr;

std::wstring ButtonText(HWND box, int id) {
  wchar_t text[64] = {};
  GetDlgItemTextW(box, id, text, 64);
  return text;
}

// Reads the open box's buttons, then answers it No.
void CALLBACK ReadAndAnswer(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND box = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND window, LPARAM found) -> BOOL {
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        if (std::wstring(name) == L"#32770" && IsWindowVisible(window)) {
          *reinterpret_cast<HWND*>(found) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&box));
  if (box == nullptr || seen_buttons == nullptr) {
    return;
  }
  KillTimer(nullptr, timer);
  *seen_buttons = {ButtonText(box, IDYES), ButtonText(box, IDNO), true};
  PostMessageW(box, WM_COMMAND, IDNO, 0);
}

TEST(AnswerButtonsTest, TheQuestionsButtonsReadDaAndNetOnAnEnglishSystem) {
  if (!HasDisplay()) {
    GTEST_SKIP() << "the box needs a display: run under xvfb-run";
  }
  SeenButtons seen;
  seen_buttons = &seen;
  SetTimer(nullptr, 0, 20, ReadAndAnswer);
  const bool yes = AskOwnerlessQuestion(u"Прервать?", u"kr29-answer-buttons-test");
  seen_buttons = nullptr;
  ASSERT_TRUE(seen.seen);
  EXPECT_FALSE(yes);
  EXPECT_EQ(seen.yes, L"&Да");
  EXPECT_EQ(seen.no, L"&Нет");
}

}  // namespace
}  // namespace kr29::testing
