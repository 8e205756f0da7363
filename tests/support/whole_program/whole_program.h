#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "device/commands.h"
#include "journal/update_journal.h"
#include "sim/backend/simulated_hid_attachment.h"
#include "sim/instrument/simulated_instrument.h"
#include "state/program_state.h"
#include "tests/support/fake_journal_file.h"
#include "tests/support/fake_view.h"
#include "tests/support/queued_ui_thread.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/whole_program/update_invariants.h"

namespace kr29::testing {

// A step of the update, told by the report the program sends for it.
struct Step {
  std::uint8_t command = 0;
  int block = -1;  // a block write: its index from 0x6000; -1 any
  int mark = -1;   // a write into the state cell: the value; -1 any report of the command
  bool Matches(const Report& sent) const;
};
inline constexpr Step kOptionBitsStep{CmdReadOptionBits};
inline constexpr Step kEraseStep{CmdEraseFlash};
inline constexpr Step kUpdatingMarkStep{CmdWriteMemory, -1, 0x88};
inline constexpr Step kCompleteMarkStep{CmdWriteMemory, -1, 1};
inline constexpr Step BlockStep(int index) {
  return {CmdWriteBlock, index};
}
std::string Name(const Step& step);
// `name` with its blanks as underscores: a name for a parameterised test.
std::string TestName(std::string name);

inline constexpr int kBlockCount = 6656;

// The window as FakeView records it, with every log line also handed to a listener.
class WatchedView : public FakeView {
 public:
  using FakeView::FakeView;
  void AppendLog(const Text& line) override;
  std::function<void(const Text&)> OnAppendLog;
};

// The whole program core on a simulated system of HID devices: the real HID controller and
// discovery handlers, the window's handlers on a FakeView in virtual time, and the device
// passes that plugging posts delivered before every timer tick, after every handler and
// inside every message box, as the real event loop delivers them. Every instrument is
// watched by the update's invariants from the start, and every update is kept in a journal
// in memory: at rest, each of its records is closed, and says success exactly when the log
// did, and a stopped update's log says that it stopped.
class WholeProgram {
 public:
  using Stage = SimulatedInstrument::TransferStage;

  // Every broken promise goes to `on_violation`.
  explicit WholeProgram(std::function<void(const std::string&)> on_violation);
  ~WholeProgram();
  WholeProgram(const WholeProgram&) = delete;
  WholeProgram& operator=(const WholeProgram&) = delete;

  // A new instrument holding an older firmware, complete (state cell 1); not plugged in.
  // `name` tells it apart in the invariants' reports.
  SimulatedInstrument& NewInstrument(const std::string& name);
  void Plug(SimulatedInstrument& instrument);
  void Unplug(SimulatedInstrument& instrument);
  // Other HID devices: a mouse unless told otherwise.
  std::string PlugOther(std::uint16_t vendor_id = 0x046D, std::uint16_t product_id = 0xC077);
  std::string PlugUnidentified();
  void UnplugOther(const std::string& path);

  // Runs `action` once, the first time `instrument` is at `stage` of a transfer for `step`
  // (for the Get stages: the reply to that step's report).
  void At(SimulatedInstrument& instrument, Stage stage, const Step& step,
          std::function<void()> action);
  // Actions armed with At that have not run yet.
  std::size_t PendingActions() const;
  // Runs at every stage of every transfer to any instrument, with the report last sent to
  // it; for drivers that decide as they go (the fuzzer).
  std::function<void(SimulatedInstrument&, Stage, const Report& sent)> OnEveryTransfer;

  // Runs inside every message box once the passes posted before it were delivered; the box
  // then stays open for BoxOpenForUs, while the timers tick, before the user closes it.
  std::function<void(std::size_t box)> WhileBoxOpen;
  std::int64_t BoxOpenForUs = 1'000'000;

  // Delivers the posted device passes.
  void Settle();
  bool RunUntil(const std::function<bool()>& done, std::int64_t limit_us);
  // Runs until the press and the transfer it armed have ended and the passes are in.
  void RunUntilIdle();
  bool UpdateArmed() const;
  // Waits at most `limit_us` for the Update button, presses it and runs until idle. False
  // when the button did not come on.
  bool PressUpdate(std::int64_t limit_us = 2'000'000);
  // After a stop: the window offers a new attempt on `instrument` without any re-plug, and
  // that attempt, on a healthy link (the actions not yet run and the faults not yet struck
  // are dropped), completes.
  // Empty when it does, else what went wrong.
  std::string NewAttemptCompletes(SimulatedInstrument& instrument);
  int Successes() const { return successes_; }
  // The reports an instrument received and acted on, in order; with a code, only those.
  std::vector<Report> Received(const SimulatedInstrument& instrument, int command = -1) const;
  // The journal's records as they stand.
  std::vector<JournalRecord> JournalRecords() const;

  VirtualClock Clock;
  WatchedView View{Clock};
  ProgramState S;
  QueuedUiThread Ui;
  UpdateInvariants Invariants;
  FakeJournalFile JournalFile;
  std::ostringstream JournalErrors;
  UpdateJournal Journal{JournalFile, JournalErrors};

 private:
  struct Attached {
    std::unique_ptr<SimulatedInstrument> instrument;
    std::string path;
    Report last_sent{};
    std::vector<Report> received;
  };
  struct Armed {
    SimulatedInstrument* instrument;
    Stage stage;
    Step step;
    std::function<void()> action;
    bool done = false;
  };

  Attached& Find(const SimulatedInstrument& instrument);
  const Attached& Find(const SimulatedInstrument& instrument) const;
  void Transfer(SimulatedInstrument& instrument, Stage stage, const Report& bytes, bool accepted);
  // Wraps a handler: passes before it; after it, when nothing else runs, passes and the
  // invariants' check at rest.
  void Handle(const std::function<void()>& handler);
  void CheckJournal();

  // Instruments before the discovery: its read threads hold handles on them.
  std::deque<Attached> instruments_;
  std::vector<Armed> armed_;
  int depth_ = 0;
  int successes_ = 0;
  std::optional<std::size_t> records_at_press_;  // none before the first press
  std::function<void(const std::string&)> on_violation_;
  std::unique_ptr<SimulatedHidAttachment> discovery_;
};

}  // namespace kr29::testing
