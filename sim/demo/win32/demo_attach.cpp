#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <map>
#include <memory>
#include <utility>

#include "sim/demo/attach_demo_with.h"
#include "sim/demo/demo_attach.h"
#include "sim/demo/demo_session.h"
#include "sim/demo/win32/sim_window.h"
#include "win32/control_ids.h"
#include "win32/message_box.h"
#include "win32/message_only_window.h"
#include "win32/tmform.h"

namespace kr29 {

namespace {

// Long enough for the window to be seen without an instrument first.
constexpr UINT kPlugDelayMs = 300;

// Calls run once each, a while after they were asked for, from the message loop.
class OneShotTimers {
 public:
  OneShotTimers() : window_(CreateMessageOnlyWindow(L"KR29DemoTimers", WindowProc, this)) {}
  ~OneShotTimers() { DestroyWindow(window_); }
  OneShotTimers(const OneShotTimers&) = delete;
  OneShotTimers& operator=(const OneShotTimers&) = delete;

  void After(UINT delay_ms, std::function<void()> call) {
    const UINT_PTR id = ++last_id_;
    calls_[id] = std::move(call);
    SetTimer(window_, id, delay_ms, nullptr);
  }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* self = MessageWindowOwner<OneShotTimers>(window);
    if (message != WM_TIMER || self == nullptr) {
      return DefWindowProcW(window, message, wparam, lparam);
    }
    KillTimer(window, wparam);
    const auto found = self->calls_.find(wparam);
    if (found != self->calls_.end()) {
      const std::function<void()> call = std::move(found->second);
      self->calls_.erase(found);
      call();
    }
    return 0;
  }

  HWND window_;
  UINT_PTR last_id_ = 0;
  std::map<UINT_PTR, std::function<void()>> calls_;
};

// The demo on the Win32 window, with the simulator's control window beside it.
class DemoAttachment : public DeviceAttachment {
 public:
  DemoAttachment(const DemoOptions& options, ProgramState& S, UiThread& ui, TMForm& form,
                 std::optional<int>& exit_code)
      : form_(form),
        session_(options, S, ui, exit_code,
                 DemoShell{
                     .UpdateButtonEnabled = [this] { return IsWindowEnabled(UpdateButton()) != 0; },
                     .ClickUpdate = [this] { SendMessageW(UpdateButton(), BM_CLICK, 0, 0); },
                     .ProgressPosition =
                         [this] {
                           return static_cast<std::int32_t>(SendMessageW(
                               GetDlgItem(form_.Handle(), win32_controls::Pr1), PBM_GETPOS, 0, 0));
                         },
                     // A scripted end is no user's close: it does not ask about a running
                     // update.
                     .CloseWindow = [this] { form_.CloseWithoutAsking(); },
                     .Later =
                         [this](int delay_ms, std::function<void()> call) {
                           timers_.After(static_cast<UINT>(delay_ms), std::move(call));
                         },
                     .InMessageBox = [] { return OpenMessageBoxes() > 0; },
                 }),
        sim_window_(session_.Instrument(), session_.Backend()) {
    form_.SetTimerFloorMs(options.TimerFloorMs);
    if (options.SimWindow) {
      // Once the main window has been shown and placed, beside it: never over or under it.
      timers_.After(0, [this] { sim_window_.ShowBeside(form_.Handle()); });
    }
    timers_.After(kPlugDelayMs, [this] { sim_window_.Plug(); });
  }

  SimulatedInstrument& Instrument() { return session_.Instrument(); }

 private:
  HWND UpdateButton() const { return GetDlgItem(form_.Handle(), win32_controls::B1); }

  TMForm& form_;
  OneShotTimers timers_;
  DemoSession session_;
  SimWindow sim_window_;
};

}  // namespace

AttachDevices AttachDemo(const DemoOptions& options, std::optional<int>& exit_code,
                         std::function<void(SimulatedInstrument&)> watch_instrument) {
  return AttachDemoWith<DemoAttachment>(options, exit_code, std::move(watch_instrument));
}

}  // namespace kr29
