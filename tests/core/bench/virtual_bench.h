#pragma once

#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_supervisor.h"
#include "bench/row_board.h"
#include "bench/trace_folder.h"
#include "journal/journal_reading.h"
#include "sim/backend/simulated_hid_backend.h"
#include "sim/instrument/simulated_instrument.h"
#include "tests/support/fake_journal_file.h"
#include "tests/support/queued_ui_thread.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/virtual_timers.h"
#include "tests/support/whole_program/update_invariants.h"

namespace kr29::testing {

// The erases the instrument received, from any program; those in a trace.
std::size_t ErasesOf(const SimulatedInstrument& instrument);
std::size_t ErasesOf(const std::vector<TransferRecord>& trace);

// The bench in virtual time, on the test's thread: a simulated system of instruments, one per
// port ("sim-1", "sim-2", ...), and the real supervisor and slots. Each slot lives in a world of
// its own as its thread would (its own clock, timers and UI queue; its instrument keeps time on
// the same clock), and the worlds run side by side, a millisecond at a time. Each instrument is
// watched by the update's promises from the start; every broken one fails the test.
class VirtualBench {
 public:
  explicit VirtualBench(BenchOptions options = {});
  ~VirtualBench();
  VirtualBench(const VirtualBench&) = delete;
  VirtualBench& operator=(const VirtualBench&) = delete;

  // A new instrument holding an older, complete firmware, plugged into `port` (by default the
  // next "sim-k"), with a serial number of its own.
  SimulatedInstrument& AddInstrument(std::string port = {});
  // The instrument goes into another port: the system sees it as a new device there.
  void Replug(SimulatedInstrument& instrument, const std::string& port);
  void Unplug(SimulatedInstrument& instrument);
  // The instrument, known by its serial number, was erased by an earlier run and never
  // finished: the bench knows it so from the start.
  void ErasedEarlier(SimulatedInstrument& instrument, const Text& serial);
  // Every slot made from now on traces its instrument's traffic into `folder`, the files named
  // by the journal's clock.
  void TraceInto(const std::string& folder);
  // An input report from the instrument, handed over at its slot's next turn.
  void InputReportAt(SimulatedInstrument& instrument, int block);

  // Runs the worlds until `done` holds or `limit_us` of virtual time passed.
  bool RunUntil(const std::function<bool()>& done, std::int64_t limit_us = 200'000'000);
  bool RunUntilAllEnded() {
    return RunUntil([this] { return Supervisor().AllEnded(); });
  }

  BenchSupervisor& Supervisor() { return *supervisor_; }
  // The bench's virtual time since it began.
  std::int64_t NowUs() const { return now_us_; }
  const std::vector<BenchRow> Rows() const { return Board.Rows(); }
  // The row of the instrument's slot on `port`.
  BenchRow RowOf(const std::string& port) const;
  // The slot's clock: its instrument's trace keeps the same time.
  const VirtualClock& ClockOf(const SimulatedInstrument& instrument) const;
  SimulatedHidBackend& Backend() { return backend_; }

  RowBoard Board;
  FakeJournalFile Journal;
  // Every record in the journal, each as its latest line has it.
  std::vector<JournalRecord> Records() {
    return LastRecords(Journal, {}, std::numeric_limits<std::size_t>::max()).value();
  }
  // What the program's own update listener (its sleep guard) hears of all the slots.
  struct ProgramListener : UpdateListener {
    void UpdateBegan() override { ++Began; }
    void UpdateEnded(const Text& result) override {
      ++Ended;
      LastResult = result;
    }
    int Began = 0;
    int Ended = 0;
    Text LastResult;
  } Program;
  WritingCount Writing{Program, [](const std::function<void()>& call) { call(); }};

 private:
  class Host;
  struct Instrument {
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<SimulatedInstrument> model;
    std::string port;
    std::string path;
    UpdateInvariants invariants;
    int input_report_block = -1;
    bool input_report_due = false;
  };
  Instrument& Find(const SimulatedInstrument& instrument);
  const Instrument& Find(const SimulatedInstrument& instrument) const;
  std::unique_ptr<SlotHost> MakeHost(const SlotSetup& setup);
  void Watch(Instrument& instrument);
  void HandInputReports(Host& host);

  std::mutex journal_turns_;
  std::ostringstream trace_errors_;
  std::optional<TraceFolder> traces_;
  // Before the backend, which lets go of them when it goes.
  std::deque<Instrument> instruments_;
  SimulatedHidBackend backend_;
  std::unique_ptr<DeviceChangeNotices> notices_;
  std::vector<Host*> hosts_;
  bool change_due_ = true;
  std::int64_t now_us_ = 0;
  VirtualClock supervisor_clock_;  // the bench's own time, at now_us_
  std::unique_ptr<BenchSupervisor> supervisor_;
};

}  // namespace kr29::testing
