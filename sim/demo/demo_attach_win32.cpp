#include <windows.h>

#include <iostream>
#include <map>
#include <memory>
#include <utility>

#include "sim/backend/simulated_discovery.h"
#include "sim/demo/demo_attach.h"
#include "sim/demo/demo_clocks.h"
#include "sim/demo/update_watch.h"
#include "sim/instrument/simulated_instrument.h"
#include "ui/win32/control_ids.h"
#include "ui/win32/message_box.h"
#include "ui/win32/tmform.h"

namespace kr29 {

namespace {

// Long enough for the window to be seen without an instrument first.
constexpr UINT kPlugDelayMs = 300;
// While a message box runs its own loop, an update's end is judged once it has closed.
constexpr UINT kRecheckMs = 20;

// Calls run once each, a while after they were asked for, from the message loop.
class OneShotTimers {
 public:
  OneShotTimers() {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = WindowProc;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"KR29DemoTimers";
    RegisterClassExW(&window_class);  // fails harmlessly when already registered
    window_ = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, window_class.hInstance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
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
    auto* self = reinterpret_cast<OneShotTimers*>(GetWindowLongPtrW(window, GWLP_USERDATA));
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

// The Windows demo has no control window of its own: the instrument is plugged in once,
// shortly after start, and stays.
class DemoLink : public DeviceLink {
 public:
  DemoLink(const DemoOptions& options, ProgramState& S, UiThread& ui, std::optional<int>& exit_code)
      : S_(S),
        window_(*S.MForm),
        form_(dynamic_cast<TMForm*>(S.MForm)),
        instrument_clock_(options.LatencyMicroseconds),
        instrument_(instrument_clock_),
        discovery_(S, ui),
        watch_(*S.MForm) {
    // The instrument's latency is one of its clock's stretched milliseconds.
    instrument_.SetLatency(options.LatencyMicroseconds > 0 ? 1 : 0);
    if (!options.TraceFile.empty() && !instrument_.TraceToFile(options.TraceFile)) {
      std::cerr << "kr29-flasher-demo: cannot write the trace to " << options.TraceFile << "\n";
    }
    S.MForm = &watch_;

    if (options.PressUpdate) {
      watch_.OnUpdateEnabled = [this, &ui] {
        if (!press_posted_ && !watch_.Outcome()) {
          press_posted_ = true;
          ui.Post([this] { PressUpdate(); });
        }
      };
    }
    watch_.OnMaybeStopped = [this, &ui] { ui.Post([this] { CheckAtTopLevel(); }); };
    if (options.ExitWhenDone) {
      watch_.OnDone = [this, &exit_code](int code) {
        exit_code = code;
        PostMessageW(form_->Handle(), WM_CLOSE, 0, 0);
      };
    }
    timers_.After(kPlugDelayMs, [this] { discovery_.Backend().PlugInstrument(instrument_); });
  }

  ~DemoLink() override {
    // The handlers must not reach the watch once it is gone.
    S_.MForm = &window_;
  }

 private:
  // Clicks the window's own Update button, as a user would.
  void PressUpdate() {
    HWND b1 = GetDlgItem(form_->Handle(), win32_controls::B1);
    if (b1 == nullptr || !IsWindowEnabled(b1)) {
      press_posted_ = false;  // try again the next time the button comes on
      return;
    }
    watch_.Pressed();
    SendMessageW(b1, BM_CLICK, 0, 0);
    CheckAtTopLevel();
  }

  void CheckAtTopLevel() {
    if (OpenMessageBoxes() > 0) {
      timers_.After(kRecheckMs, [this] { CheckAtTopLevel(); });
      return;
    }
    watch_.Check();
  }

  ProgramState& S_;
  View& window_;
  TMForm* form_;
  LatencyClock instrument_clock_;
  SimulatedInstrument instrument_;
  SimulatedDiscovery discovery_;
  UpdateWatch watch_;
  OneShotTimers timers_;
  bool press_posted_ = false;
};

}  // namespace

AttachDevices DemoAttach(const DemoOptions& options, std::optional<int>& exit_code) {
  return [options, &exit_code](ProgramState& S, UiThread& ui) -> std::unique_ptr<DeviceLink> {
    return std::make_unique<DemoLink>(options, S, ui, exit_code);
  };
}

}  // namespace kr29
