#include "win32/message_box.h"

#include <windows.h>

#include "win32/wide_text.h"

namespace kr29 {

namespace {

thread_local int open_boxes = 0;

int OwnerlessBox(const Text& text, const Text& title, UINT style) {
  ++open_boxes;
  const int answer = MessageBoxW(nullptr, Wide(text), Wide(title), style);
  --open_boxes;
  return answer;
}

}  // namespace

void ShowOwnerlessMessageBox(const Text& text, const Text& title, MessageIcon icon) {
  OwnerlessBox(text, title, MB_OK | (icon == MessageIcon::Error ? MB_ICONERROR : 0));
}

bool AskOwnerlessQuestion(const Text& text, const Text& title) {
  return OwnerlessBox(text, title, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

bool AskOwnerlessQuestion(const Text& text, const Text& title) {
  ++open_boxes;
  const int answer =
      MessageBoxW(nullptr, Wide(text), Wide(title), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  --open_boxes;
  return answer == IDYES;
}

int OpenMessageBoxes() {
  return open_boxes;
}

}  // namespace kr29
