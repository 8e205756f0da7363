#include "win32/session_end.h"

#include <commctrl.h>

#include <atomic>

namespace kr29 {
namespace {

constexpr UINT_PTR kSubclassId = 0x6B72;
// The system ends the process a few seconds after a console's close; the window's close
// needs far less.
constexpr DWORD kConsoleCloseWaitMs = 4000;

// What the console's handler thread needs to reach the window.
std::atomic<HWND> console_window{nullptr};
UINT EndMessage() {
  static const UINT message = RegisterWindowMessageW(L"kr29-flasher-end-on-request");
  return message;
}
// Set once the window has closed on a console's request; never freed, since the handler
// thread may still wait on it while the program ends.
HANDLE Closed() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

void CloseUnasked(TMForm& form) {
  if (form.OnClose) {
    form.OnClose();
  }
  PostQuitMessage(0);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR /*id*/,
                          DWORD_PTR data) {
  auto& form = *reinterpret_cast<TMForm*>(data);
  // WM_QUERYENDSESSION keeps its default answer, yes: the update stops only once the session
  // really ends, and the process may be ended as soon as this returns.
  if (message == WM_ENDSESSION) {
    if (wparam != FALSE) {
      CloseUnasked(form);
    }
    return 0;
  }
  if (message == EndMessage() && message != 0) {
    CloseUnasked(form);
    SetEvent(Closed());
    return 0;
  }
  return DefSubclassProc(window, message, wparam, lparam);
}

// Runs on a thread of the system's: hands the close to the window's thread and waits for it.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) {
    return FALSE;
  }
  const HWND window = console_window.load();
  if (window == nullptr || !PostMessageW(window, EndMessage(), 0, 0)) {
    return FALSE;
  }
  WaitForSingleObject(Closed(), kConsoleCloseWaitMs);
  return TRUE;
}

}  // namespace

SessionEnd::SessionEnd(TMForm& form) : form_(form) {
  EndMessage();
  Closed();
  SetWindowSubclass(form_.Handle(), FormProc, kSubclassId, reinterpret_cast<DWORD_PTR>(&form_));
  console_window.store(form_.Handle());
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

SessionEnd::~SessionEnd() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  console_window.store(nullptr);
  RemoveWindowSubclass(form_.Handle(), FormProc, kSubclassId);
}

}  // namespace kr29
