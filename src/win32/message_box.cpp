/*
 * Shows message boxes that have no owner window and counts, per thread, those still open. Showing
 * and asking both go through OwnerlessBox, which blocks until the box is answered. A question that
 * can be withdrawn hands out a function that finds its box by thread, dialog class and title.
 */
#include "win32/message_box.h"

#include <windows.h>

#include <string>

#include "win32/answer_buttons.h"
#include "win32/precise_wake.h"
#include "win32/wide_text.h"

namespace kr29 {

namespace {

thread_local int open_boxes = 0;

int OwnerlessBox(const Text& text, const Text& title, UINT style) {
  // A count rather than a flag: the box's modal loop may run a handler that opens a second box,
  // making it 2 until that one closes.
  ++open_boxes;
  const ForeignMessageLoop box_loop;
  const int answer = MessageBoxW(nullptr, Wide(text), Wide(title), style);
  --open_boxes;
  return answer;
}

}  // namespace

void ShowOwnerlessMessageBox(const Text& text, const Text& title, MessageIcon icon) {
  OwnerlessBox(text, title, MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : 0));
}

bool AskOwnerlessQuestion(const Text& text, const Text& title) {
  const RussianAnswerButtons russian;
  return OwnerlessBox(text, title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool AskOwnerlessQuestion(const Text& text, const Text& title, std::function<void()>& withdraw) {
  // The box is a dialog of this thread's: withdrawing answers No on its behalf.
  withdraw = [thread = GetCurrentThreadId(), title = std::wstring(Wide(title))] {
    struct Search {
      const std::wstring& title;
      HWND box = nullptr;
    } search{title};
    EnumThreadWindows(
        thread,
        [](HWND window, LPARAM context) -> BOOL {
          auto& search = *reinterpret_cast<Search*>(context);
          wchar_t class_name[16] = {};
          wchar_t text[512] = {};
          GetClassNameW(window, class_name, 16);
          GetWindowTextW(window, text, 512);
          if (std::wstring(class_name) == L"#32770" && search.title == text) {
            search.box = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.box != nullptr) {
      // Posted rather than sent, so the caller does not wait for the box to handle it.
      PostMessageW(search.box, WM_COMMAND, IDNO, 0);
    }
  };
  const bool yes = AskOwnerlessQuestion(text, title);
  // Empty again once answered; calling an empty std::function throws.
  withdraw = nullptr;
  return yes;
}

int OpenMessageBoxes() {
  return open_boxes;
}

}  // namespace kr29
