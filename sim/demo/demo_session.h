#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "app/run_program.h"
#include "device/trace_file.h"
#include "ports/clock.h"
#include "ports/ui_thread.h"
#include "sim/backend/simulated_hid_attachment.h"
#include "sim/demo/demo_clocks.h"
#include "sim/demo/demo_options.h"
#include "sim/demo/update_watch.h"
#include "sim/instrument/simulated_instrument.h"
#include "state/program_state.h"
#include "state/update_listeners.h"

namespace kr29 {

// What the demo asks of the shell it runs in.
struct DemoShell {
  // Whether the window's own Update button is enabled, and a click on it, as a user's.
  std::function<bool()> UpdateButtonEnabled;
  std::function<void()> ClickUpdate;
  // Where the window's progress bar stands.
  std::function<std::int32_t()> ProgressPosition;
  // Closes the main window.
  std::function<void()> CloseWindow;
  // Runs a call once, a while later, from the event loop.
  std::function<void(int delay_ms, std::function<void()> call)> Later;
  // True while a message box's own loop runs.
  std::function<bool()> InMessageBox;
};

// The demo's simulated instrument attached to a running program, and the scripted run: it
// presses Update once the button comes on (PressUpdate), and with ExitWhenDone closes the
// window once the update has ended, `exit_code` holding 0 for a success and 1 for any other
// end, the window closed before a success included (with ExitAfterBlocks, 0 once that many
// blocks are written). It hears the update's end among the program's update listeners and
// looks at the window's controls as a user would; the handlers talk to the window alone.
// The instrument is not plugged in yet: the shell does that.
class DemoSession : public DeviceAttachment {
 public:
  DemoSession(const DemoOptions& options, ProgramState& S, UiThread& ui,
              std::optional<int>& exit_code, DemoShell shell);
  ~DemoSession() override;
  DemoSession(const DemoSession&) = delete;
  DemoSession& operator=(const DemoSession&) = delete;

  SimulatedInstrument& Instrument() { return instrument_; }
  SimulatedHidBackend& Backend() { return discovery_.Backend(); }

 private:
  // The file the transfers are written to, or none.
  TraceFile* OpenTrace(const std::string& path, Clock& clock);
  // Looks at the window's controls now and then, for as long as the script needs them.
  void WatchControls();
  // Closes the window; the first exit code stands.
  void Exit(int code);

  ProgramState& S_;
  std::optional<int>& exit_code_;
  DemoShell shell_;
  LatencyClock instrument_clock_;
  SimulatedInstrument instrument_;
  TraceFile trace_;  // outlives the devices that write to it
  SimulatedHidAttachment discovery_;
  UpdateWatch watch_;
  UpdateListener* other_listener_;
  std::optional<UpdateListeners> listeners_;
  bool press_update_;
  int exit_after_blocks_;
  bool exit_when_done_;
  bool pressed_ = false;
};

}  // namespace kr29
