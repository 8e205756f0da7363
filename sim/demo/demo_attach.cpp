#include "sim/demo/demo_attach.h"

#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <iostream>
#include <memory>

#include "sim/backend/simulated_discovery.h"
#include "sim/demo/demo_clocks.h"
#include "sim/demo/sim_window.h"
#include "sim/demo/update_watch.h"
#include "sim/demo/window_placement.h"
#include "sim/instrument/simulated_instrument.h"
#include "ui/qt/tmform.h"

namespace kr29 {

namespace {

// Long enough for the window to be seen without an instrument first.
constexpr int kPlugDelayMs = 300;
// While a message box runs its own loop, an update's end is judged once it has closed.
constexpr int kRecheckMs = 20;
// How soon after a step that may have stopped an update its end is judged.
constexpr int kStopCheckMs = 100;
// The progress bar counts image bytes.
constexpr std::int32_t kBlockBytes = 16;
// Between the main window and the simulator's, so that neither frame touches the other.
constexpr int kWindowGap = 12;

class DemoLink : public DeviceLink {
 public:
  DemoLink(const DemoOptions& options, ProgramState& S, UiThread& ui, std::optional<int>& exit_code)
      : S_(S),
        exit_code_(exit_code),
        window_(*S.MForm),
        widget_(dynamic_cast<QWidget*>(S.MForm)),
        form_(dynamic_cast<TMForm*>(S.MForm)),
        instrument_clock_(options.LatencyMicroseconds),
        instrument_(instrument_clock_),
        discovery_(S, ui),
        watch_(*S.MForm),
        sim_window_(instrument_, discovery_.Backend()) {
    // The instrument's latency is one of its clock's stretched milliseconds.
    instrument_.SetLatency(options.LatencyMicroseconds > 0 ? 1 : 0);
    // The demo runs for as long as it is left open: only the trace file records.
    instrument_.KeepTraceInMemory(false);
    if (form_ != nullptr) {
      form_->SetTimerFloorMs(options.TimerFloorMs);
    }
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
    // Every block tick stops its timer for a while: one check per interval, not per tick.
    stop_check_.setSingleShot(true);
    stop_check_.setInterval(kStopCheckMs);
    QObject::connect(&stop_check_, &QTimer::timeout, [this] { CheckAtTopLevel(); });
    watch_.OnMaybeStopped = [this] {
      if (!stop_check_.isActive()) {
        stop_check_.start();
      }
    };
    if (options.ExitAfterBlocks >= 0) {
      watch_.OnProgress = [this, blocks = options.ExitAfterBlocks](std::int32_t position) {
        if (position >= kBlockBytes * blocks) {
          Exit(0);
        }
      };
    }
    if (options.ExitWhenDone) {
      watch_.OnDone = [this](int code) { Exit(code); };
    }

    if (options.SimWindow) {
      // Once the main window has been shown and placed, beside it: never over or under it.
      QTimer::singleShot(0, &sim_window_, [this] { ShowSimWindow(); });
    }
    QTimer::singleShot(kPlugDelayMs, &sim_window_, [this] { sim_window_.Plug(); });
  }

  ~DemoLink() override {
    // The handlers must not reach the watch once it is gone.
    S_.MForm = &window_;
  }

 private:
  // Clicks the window's own Update button, as a user would.
  void PressUpdate() {
    auto* b1 = widget_ ? widget_->findChild<QPushButton*>(QStringLiteral("B1")) : nullptr;
    if (b1 == nullptr || !b1->isEnabled()) {
      press_posted_ = false;  // try again the next time the button comes on
      return;
    }
    watch_.Pressed();
    b1->click();
    CheckAtTopLevel();
  }

  // Closes the window once the current handler has returned; the first code stands. A
  // scripted end is no user's close: it does not ask about a running update.
  void Exit(int code) {
    if (!exit_code_ && form_ != nullptr) {
      exit_code_ = code;
      QTimer::singleShot(0, form_, [form = form_] { form->CloseWithoutAsking(); });
    }
  }

  void ShowSimWindow() {
    if (widget_ != nullptr) {
      const QRect main_frame = widget_->frameGeometry();
      // The window manager frames both alike; before the first show only the main window's
      // frame is known.
      sim_window_.adjustSize();
      const QSize frame = sim_window_.size() + (main_frame.size() - widget_->size());
      const QRect screen = widget_->screen()->availableGeometry();
      // A window's position is its frame's.
      sim_window_.move(PlaceBeside(main_frame, frame, screen, kWindowGap));
    }
    sim_window_.show();
  }

  void CheckAtTopLevel() {
    if (QThread::currentThread()->loopLevel() > 1) {
      QTimer::singleShot(kRecheckMs, &sim_window_, [this] { CheckAtTopLevel(); });
      return;
    }
    watch_.Check();
  }

  ProgramState& S_;
  std::optional<int>& exit_code_;
  View& window_;
  QWidget* widget_;
  TMForm* form_;
  LatencyClock instrument_clock_;
  SimulatedInstrument instrument_;
  SimulatedDiscovery discovery_;
  UpdateWatch watch_;
  SimWindow sim_window_;
  QTimer stop_check_;
  bool press_posted_ = false;
};

}  // namespace

AttachDevices DemoAttach(const DemoOptions& options, std::optional<int>& exit_code) {
  return [options, &exit_code](ProgramState& S, UiThread& ui) -> std::unique_ptr<DeviceLink> {
    return std::make_unique<DemoLink>(options, S, ui, exit_code);
  };
}

}  // namespace kr29
