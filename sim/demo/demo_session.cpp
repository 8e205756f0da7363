#include "sim/demo/demo_session.h"

#include <iostream>
#include <utility>

namespace kr29 {

namespace {
// How often a scripted run looks at the window's controls.
constexpr int kWatchMs = 20;
// The progress bar counts image bytes.
constexpr std::int32_t kBlockBytes = 16;
}  // namespace

DemoSession::DemoSession(const DemoOptions& options, ProgramState& S, UiThread& ui,
                         std::optional<int>& exit_code, DemoShell shell)
    : S_(S),
      exit_code_(exit_code),
      shell_(std::move(shell)),
      instrument_clock_(options.LatencyMicroseconds),
      instrument_(instrument_clock_),
      discovery_(S, ui, OpenTrace(options.TraceFile, *S.SystemClock)),
      other_listener_(S.UpdateEvents),
      press_update_(options.PressUpdate),
      exit_after_blocks_(options.ExitAfterBlocks),
      exit_when_done_(options.ExitWhenDone) {
  // The instrument's latency is one of its clock's stretched milliseconds.
  instrument_.SetLatency(options.LatencyMicroseconds > 0 ? 1 : 0);
  // The demo runs for as long as it is left open: only the trace file records.
  instrument_.KeepTraceInMemory(false);

  if (other_listener_ != nullptr) {
    S.UpdateEvents =
        &listeners_.emplace(std::initializer_list<UpdateListener*>{other_listener_, &watch_});
  } else {
    S.UpdateEvents = &watch_;
  }
  if (options.ExitWhenDone) {
    watch_.OnDone = [this](int code) { Exit(code); };
  }
  if (press_update_ || exit_after_blocks_ >= 0) {
    shell_.Later(kWatchMs, [this] { WatchControls(); });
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
  S_.UpdateEvents = other_listener_;
}

void DemoSession::WatchControls() {
  // A press from inside a box's own loop would be no user's: it waits until the box is gone.
  if (press_update_ && !pressed_ && !shell_.InMessageBox() && shell_.UpdateButtonEnabled()) {
    pressed_ = true;
    watch_.Pressed();
    shell_.ClickUpdate();
    watch_.PressReturned();
  }
  if (exit_after_blocks_ >= 0 && shell_.ProgressPosition() >= kBlockBytes * exit_after_blocks_) {
    Exit(0);
  }
  // Once pressed, only a count of blocks to exit after needs the controls: a look every
  // 20 ms is a wake of the window's thread of its own, which a user's update has not.
  const bool needed = (press_update_ && !pressed_) || exit_after_blocks_ >= 0;
  if (needed && !exit_code_ && !watch_.Outcome()) {
    shell_.Later(kWatchMs, [this] { WatchControls(); });
  }
}

}  // namespace kr29
