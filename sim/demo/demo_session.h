#pragma once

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

namespace kr29 {

// What the demo asks of the shell it runs in.
struct DemoShell {
  // Whether the window's own Update button is enabled, and a click on it, as a user's.
  std::function<bool()> UpdateButtonEnabled;
  std::function<void()> ClickUpdate;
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
// blocks are written).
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
  void PressUpdate();
  // Closes the window; the first exit code stands.
  void Exit(int code);
  // While a message box runs its own loop, an update's end is judged once it has closed.
  void CheckOutsideMessageBoxes();

  ProgramState& S_;
  std::optional<int>& exit_code_;
  View& window_;
  DemoShell shell_;
  LatencyClock instrument_clock_;
  SimulatedInstrument instrument_;
  TraceFile trace_;  // outlives the devices that write to it
  SimulatedHidAttachment discovery_;
  UpdateWatch watch_;
  bool exit_when_done_;
  bool press_posted_ = false;
  bool stop_check_due_ = false;
};

}  // namespace kr29
