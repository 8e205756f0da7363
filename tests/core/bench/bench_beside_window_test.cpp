// The bench and a window on one desk: neither sends a report to an instrument the other writes.
#include <gtest/gtest.h>

#include <memory>

#include "bench/bench_report.h"
#include "device/commands.h"
#include "discovery/program_hid_controller.h"
#include "state/update_session.h"
#include "tests/core/bench/virtual_bench.h"
#include "tests/support/fake_view.h"
#include "tests/support/queued_ui_thread.h"
#include "update/update.h"
#include "window/window_handlers.h"

namespace kr29::testing {
namespace {

const Text kCurrentFirmware = u"Текущая версия прошивки F1.23";

// The window's program core on the bench's system, its handlers called by the test.
class WindowBeside {
 public:
  explicit WindowBeside(VirtualBench& bench) : view_(clock_) {
    S.MForm = &view_;
    S.SystemClock = &clock_;
    FormCreate(S, nullptr);
    controller_ = std::make_unique<ProgramHidController>(S, bench.Backend(), ui_);
    controller_->Controller().Start();
    ui_.Drain();
  }
  ~WindowBeside() {
    FormClose(S);
    ui_.Close();
  }

  // One tick of its poll at `now_us`.
  void Poll(std::int64_t now_us) {
    clock_.AdvanceTo(std::max(now_us, clock_.NowMicroseconds()));
    ui_.Drain();
    TimerTick(S, TimerId::Timer1);
  }
  void Press() { B1Click(S); }
  const FakeView& View() const { return view_; }

  ProgramState S;

 private:
  VirtualClock clock_;
  FakeView view_;
  QueuedUiThread ui_;
  std::unique_ptr<ProgramHidController> controller_;
};

bool WritingBlocks(const SimulatedInstrument& instrument) {
  return instrument.Memory(FirmwareStateCell) == FirmwareUpdating;
}

TEST(BenchBesideWindow, TheWindowSendsNothingToAnInstrumentTheBenchWritesAndPollsItAfter) {
  VirtualBench bench;
  SimulatedInstrument& instrument = bench.AddInstrument();
  WindowBeside window(bench);
  window.Poll(bench.ClockOf(instrument).Now());
  ASSERT_FALSE(window.View().Serial.empty()) << "the window polls the instrument at first";

  int polls = 0;
  int presses = 0;
  std::size_t window_transfers = 0;
  std::int64_t next_poll_us = 0;
  ASSERT_TRUE(bench.RunUntil([&] {
    const std::int64_t now = bench.ClockOf(instrument).Now();
    if (bench.Supervisor().AllEnded() || !WritingBlocks(instrument) || now < next_poll_us) {
      return bench.Supervisor().AllEnded();
    }
    next_poll_us = now + 500'000;
    const std::size_t before = instrument.Trace().size();
    window.Poll(now);
    ++polls;
    if (polls % 20 == 0) {
      window.Press();
      ++presses;
    }
    window_transfers += instrument.Trace().size() - before;
    return false;
  }));

  EXPECT_GT(polls, 100);
  EXPECT_GT(presses, 5);
  EXPECT_EQ(window_transfers, 0u);
  EXPECT_EQ(window.View().Status, HeldByAnotherProgram);
  EXPECT_FALSE(UpdateRunning(window.S));
  EXPECT_EQ(bench.RowOf("sim-1").Result, SlotResult::Ok);

  // The bench is done with it: the window's next poll reads the new firmware.
  const std::size_t before = instrument.Trace().size();
  window.Poll(bench.ClockOf(instrument).Now() + 500'000);
  EXPECT_GT(instrument.Trace().size(), before);
  EXPECT_EQ(window.View().Status, kCurrentFirmware);
}

TEST(BenchBesideWindow, AnInstrumentTheWindowWritesIsBusyOnTheBenchAndCountsAgainstIt) {
  VirtualBench bench;
  SimulatedInstrument& first = bench.AddInstrument();
  SimulatedInstrument& second = bench.AddInstrument();
  WindowBeside window(bench);
  for (int tick = 1; tick < 5 && !window.View().UpdateEnabled; ++tick) {
    window.Poll(tick * 500'000);
  }
  ASSERT_TRUE(window.View().UpdateEnabled);
  window.Press();
  ASSERT_TRUE(UpdateRunning(window.S));
  // The window writes one of the two; the bench may write only the other.
  const bool first_held = ErasesOf(first) == 1;
  SimulatedInstrument& held = first_held ? first : second;
  ASSERT_EQ(ErasesOf(held), 1u);

  ASSERT_TRUE(bench.RunUntilAllEnded());
  const BenchRow busy = bench.RowOf(first_held ? "sim-1" : "sim-2");
  EXPECT_EQ(busy.Result, SlotResult::Busy);
  EXPECT_EQ(busy.ResultText, HeldByAnotherProgram);
  EXPECT_EQ(bench.RowOf(first_held ? "sim-2" : "sim-1").Result, SlotResult::Ok);
  EXPECT_EQ(ErasesOf(held), 1u) << "the bench never erased it";
  EXPECT_EQ(Summarize(bench.Rows()).ExitCode, 1);
}

}  // namespace
}  // namespace kr29::testing
