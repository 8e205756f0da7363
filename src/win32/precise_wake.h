#pragma once

#include <windows.h>

#include <functional>

namespace kr29 {

// The thread's own message loop: it waits on its precise wakes' timers itself, so that a
// wake costs no hand-over from another thread. Returns at WM_QUIT. `pre_translate` may take
// a message before it is dispatched (true: taken).
void RunOwnMessageLoop(const std::function<bool(MSG&)>& pre_translate = nullptr);

// While one lives on a thread that runs its own message loop, a loop that is not ours runs
// there (a message box's, the window's move or menu): the thread's wakes come as posted
// messages, which every loop delivers.
class ForeignMessageLoop {
 public:
  ForeignMessageLoop();
  ~ForeignMessageLoop();
  ForeignMessageLoop(const ForeignMessageLoop&) = delete;
  ForeignMessageLoop& operator=(const ForeignMessageLoop&) = delete;
};

}  // namespace kr29
