#pragma once

#include <windows.h>

namespace kr29 {

// While it lives, a message box that this thread opens reads "&Да" and "&Нет" on its Yes and
// No buttons, as the Linux window's do, whatever the system's language: the box takes its
// button texts from the system's, which on an English system are "Yes" and "No".
class RussianAnswerButtons {
 public:
  RussianAnswerButtons();
  ~RussianAnswerButtons();
  RussianAnswerButtons(const RussianAnswerButtons&) = delete;
  RussianAnswerButtons& operator=(const RussianAnswerButtons&) = delete;

 private:
  HHOOK hook_;
};

}  // namespace kr29
