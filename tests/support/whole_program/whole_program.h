#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "device/commands.h"
#include "device/trace_file.h"
#include "device/tracing_hid_backend.h"
#include "discovery/program_hid_controller.h"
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

// What an instrument in the field holds before the update: another firmware, complete.
std::vector<std::uint8_t> OlderFirmware();
// The block a block-write report carries, counted from the flash's start.
int BlockIndexOf(const Report& report);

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

  // An input report from `from`, handed to the program at the event loop's next turn, as a
  // reader thread's hand-over arrives: before the next timer tick, inside the next message box,
  // or at the next Settle(). Goes nowhere when the program reads no input on it then.
  void InputReport(SimulatedInstrument& from);
  // The input reports the program's handler has taken.
  int InputReportsHanded() const { return reports_handed_; }
  // The device passes run so far.
  int DevicePasses() { return discovery_->Backend().Listings(); }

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
  // are dropped) and once the instrument has been quiet as long as a press asks, completes.
  // Empty when it does, else what went wrong.
  std::string NewAttemptCompletes(SimulatedInstrument& instrument);
  int Successes() const { return successes_; }
  // The reports an instrument received and acted on, in order; with a code, only those.
  std::vector<Report> Received(const SimulatedInstrument& instrument, int command = -1) const;
  std::size_t ReceivedCount(const SimulatedInstrument& instrument) const {
    return Find(instrument).received.size();
  }
  // The simulated system's HID devices.
  SimulatedHidBackend& Backend() { return discovery_->Backend(); }
  // This program's records in the journal as they stand, each as its latest line has it, in
  // the order of those lines.
  std::vector<JournalRecord> JournalRecords();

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
  // A turn of the event loop: the queued calls, and the input reports due.
  void Loop();
  void HandOver(SimulatedInstrument& from);
  void CheckJournal();

  // Instruments before the discovery: its read threads hold handles on them.
  std::deque<Attached> instruments_;
  std::vector<Armed> armed_;
  int depth_ = 0;
  int successes_ = 0;
  std::vector<SimulatedInstrument*> reports_due_;
  int reports_handed_ = 0;
  // The devices whose report is being handled, innermost last.
  std::vector<std::string> handing_;
  // The ids of the records in the journal when the last press began; none before the first.
  std::optional<std::set<std::string>> records_at_press_;
  std::function<void(const std::string&)> on_violation_;
  std::unique_ptr<SimulatedHidAttachment> discovery_;
};

// Another copy of the program on the same simulated system, as a second process there would
// be: a window, state and HID controller of its own over `first`'s devices, on its UI thread
// and clock. Every feature transfer it makes is also written to its trace file. It finds the
// devices present once, in the pass it posts at its start, and hears of no device change after: it
// suits instruments that stay attached. Build it after the instruments are attached, and
// destroy it just before `first`: its end stops `first`'s UI thread from taking calls.
class SecondCopy {
 public:
  explicit SecondCopy(WholeProgram& first);
  ~SecondCopy();
  SecondCopy(const SecondCopy&) = delete;
  SecondCopy& operator=(const SecondCopy&) = delete;

  // Runs its own timers until its Update button is on; false when it did not come on.
  bool WaitForUpdateButton(std::int64_t limit_us = 2'000'000);
  // Runs its own timers until its update has ended.
  void RunUntilIdle();
  // One tick of its poll, now: in the middle of whatever the first copy is doing.
  void PollNow();
  // The feature transfers it has made, and its trace of them.
  std::size_t Transfers() const;
  std::string TraceText() const;
  bool HasLogged(const Text& line) const;

  FakeView View;
  ProgramState S;

 private:
  WholeProgram& first_;
  // Removed after the trace file has closed: an open file cannot be removed on Windows.
  struct TemporaryPath {
    std::string path;
    ~TemporaryPath();
  };
  TemporaryPath trace_path_;
  TraceFile trace_;
  TracingHidBackend traced_;
  std::unique_ptr<ProgramHidController> controller_;
};

}  // namespace kr29::testing
