#include "sim/demo/demo_session.h"

#include <iostream>
#include <utility>

namespace kr29 {

namespace {
constexpr int kRecheckMs = 20;
// How soon after a step that may have stopped an update its end is judged.
constexpr int kStopCheckMs = 100;
// The progress bar counts image bytes.
constexpr std::int32_t kBlockBytes = 16;
}  // namespace

DemoSession::DemoSession(const DemoOptions& options, ProgramState& S, UiThread& ui,
                         std::optional<int>& exit_code, DemoShell shell)
    : S_(S),
      exit_code_(exit_code),
      window_(*S.MForm),
      shell_(std::move(shell)),
      instrument_clock_(options.LatencyMicroseconds),
      instrument_(instrument_clock_),
      discovery_(S, ui, OpenTrace(options.TraceFile, *S.SystemClock)),
      watch_(*S.MForm),
      exit_when_done_(options.ExitWhenDone) {
  // The instrument's latency is one of its clock's stretched milliseconds.
  instrument_.SetLatency(options.LatencyMicroseconds > 0 ? 1 : 0);
  // The demo runs for as long as it is left open: only the trace file records.
  instrument_.KeepTraceInMemory(false);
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
  watch_.OnMaybeStopped = [this] {
    if (!stop_check_due_) {
      stop_check_due_ = true;
      shell_.Later(kStopCheckMs, [this] {
        stop_check_due_ = false;
        CheckOutsideMessageBoxes();
      });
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
}

TraceFile* DemoSession::OpenTrace(const std::string& path, Clock& clock) {
  if (path.empty()) {
    return nullptr;
  }
  if (!trace_.Open(path, clock)) {
    std::cerr << "kr29-flasher-demo: cannot write the trace to " << path << "\n";
    return nullptr;
  }
  return &trace_;
}

void DemoSession::Exit(int code) {
  if (!exit_code_) {
    exit_code_ = code;
    shell_.CloseWindow();
  }
}

DemoSession::~DemoSession() {
  // Whatever ended the program before a success (a stop, the user's close, a signal) is no
  // success for a script that waits for one.
  if (exit_when_done_ && !exit_code_) {
    exit_code_ = 1;
  }
  // The handlers must not reach the watch once it is gone.
  S_.MForm = &window_;
}

void DemoSession::PressUpdate() {
  if (!shell_.UpdateButtonEnabled()) {
    press_posted_ = false;  // try again the next time the button comes on
    return;
  }
  watch_.Pressed();
  shell_.ClickUpdate();
  CheckOutsideMessageBoxes();
}

void DemoSession::CheckOutsideMessageBoxes() {
  if (shell_.InMessageBox()) {
    shell_.Later(kRecheckMs, [this] { CheckOutsideMessageBoxes(); });
    return;
  }
  watch_.Check();
}

}  // namespace kr29
