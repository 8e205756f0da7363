// Input reports, handed over where the event loop hands them: between two ticks and inside an
// open message box. From the instrument under update they stop it marked as under way, and the
// window offers a new attempt at once; from any other device they leave the update alone;
// outside an update the poll goes on at its next tick.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/integrity/integrity_program.h"
#include "update/update.h"

namespace kr29::testing {
namespace {

using Stage = WholeProgram::Stage;

constexpr std::int64_t kOnePollTickUs = 500'000;

std::size_t Blocks(const WholeProgram& p, const SimulatedInstrument& instrument) {
  return p.Received(instrument, CmdWriteBlock).size();
}

// The update stopped with the instrument marked as under way; the window offers the new
// attempt within one poll tick, without a re-plug, and that attempt completes.
void ExpectStoppedAndOfferedAgain(IntegrityProgram& p, SimulatedInstrument& held) {
  EXPECT_EQ(p.Successes(), 0);
  EXPECT_FALSE(p.UpdateArmed());
  EXPECT_EQ(held.Memory(FirmwareStateCell), 0x88);
  EXPECT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, kOnePollTickUs))
      << "no new attempt offered within a poll tick";
  EXPECT_EQ(p.NewAttemptCompletes(held), "");
}

// ---- From the instrument under update. ----

struct BetweenTicksCase {
  const char* name;
  Step step;               // handed over at the loop's first turn after this step's reply
  std::size_t blocks_out;  // blocks the instrument got, the last one before the report
};

void PrintTo(const BetweenTicksCase& c, std::ostream* out) {
  *out << c.name;
}

class FromTheUpdatedInstrument : public ::testing::TestWithParam<BetweenTicksCase> {};

TEST_P(FromTheUpdatedInstrument, BetweenTicksStopsTheUpdateMarkedAsUnderWay) {
  const BetweenTicksCase& c = GetParam();
  IntegrityProgram p;
  SimulatedInstrument& held = p.Attach();
  p.At(held, Stage::AfterGet, c.step, [&] { p.InputReport(held); });

  ASSERT_TRUE(p.PressUpdate());
  EXPECT_EQ(p.PendingActions(), 0u);
  EXPECT_EQ(p.InputReportsHanded(), 1);
  EXPECT_EQ(Blocks(p, held), c.blocks_out);
  ExpectStoppedAndOfferedAgain(p, held);
}

INSTANTIATE_TEST_SUITE_P(
    Integrity, FromTheUpdatedInstrument,
    ::testing::Values(BetweenTicksCase{"AfterTheUpdatingMark", kUpdatingMarkStep, 0},
                      BetweenTicksCase{"AfterTheFirstBlock", BlockStep(0), 1},
                      BetweenTicksCase{"AfterBlock3000", BlockStep(3000), 3001},
                      BetweenTicksCase{"AfterTheLastBlock", BlockStep(kBlockCount - 1),
                                       kBlockCount}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Inside a message box of the update. ----

enum class Box { Checksum, Echo };

struct BoxCase {
  const char* name;
  Step step;
  Box box;
  std::size_t blocks_out;  // an echo box's block went out four times
};

void PrintTo(const BoxCase& c, std::ostream* out) {
  *out << c.name;
}

void ArmBox(WholeProgram& p, SimulatedInstrument& held, const BoxCase& c) {
  p.At(held, Stage::BeforeSend, c.step, [&held, c] {
    if (c.box == Box::Checksum) {
      held.WrongChecksumAtBlock(c.step.block);
    } else {
      held.WrongEcho(4);
    }
  });
}

class FromTheUpdatedInstrumentInsideABox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(FromTheUpdatedInstrumentInsideABox, StopsTheUpdateMarkedAsUnderWay) {
  const BoxCase& c = GetParam();
  IntegrityProgram p;
  SimulatedInstrument& held = p.Attach();
  ArmBox(p, held, c);
  bool opened = false;
  p.WhileBoxOpen = [&](std::size_t) {
    if (!std::exchange(opened, true)) {
      p.InputReport(held);
    }
  };

  ASSERT_TRUE(p.PressUpdate());
  EXPECT_TRUE(opened);
  EXPECT_EQ(p.InputReportsHanded(), 1);
  EXPECT_EQ(Blocks(p, held), c.blocks_out);
  p.WhileBoxOpen = nullptr;
  ExpectStoppedAndOfferedAgain(p, held);
}

INSTANTIATE_TEST_SUITE_P(
    Integrity, FromTheUpdatedInstrumentInsideABox,
    ::testing::Values(BoxCase{"UpdatingMarkNotConfirmed", kUpdatingMarkStep, Box::Echo, 0},
                      BoxCase{"EchoBoxAtBlock1000", BlockStep(1000), Box::Echo, 1004},
                      BoxCase{"ChecksumBoxAtBlock1000", BlockStep(1000), Box::Checksum, 1001},
                      // Every block is in; the complete mark's echo failed.
                      BoxCase{"CompleteMarkNotConfirmed", kCompleteMarkStep, Box::Echo,
                              kBlockCount}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- From a second instrument, attached and read, while the first one is updated. ----

class FromASecondInstrument : public ::testing::TestWithParam<bool> {};

TEST_P(FromASecondInstrument, LeavesTheUpdateAlone) {
  const bool inside_a_box = GetParam();
  IntegrityProgram p;
  SimulatedInstrument& second = p.Attach("second instrument");
  SimulatedInstrument& held = p.Attach("held instrument");  // listed last: the one held
  const std::vector<std::uint8_t> seconds_flash = second.Flash();
  if (inside_a_box) {
    // Four wrong echoes open "Ошибка записи"; the checksum still passes the block.
    ArmBox(p, held, BoxCase{"", BlockStep(1000), Box::Echo, 0});
    p.WhileBoxOpen = [&](std::size_t) { p.InputReport(second); };
  } else {
    p.At(held, Stage::AfterGet, BlockStep(3000), [&] { p.InputReport(second); });
  }

  ASSERT_TRUE(p.PressUpdate());
  EXPECT_EQ(p.InputReportsHanded(), 1);
  EXPECT_EQ(p.Successes(), 1) << "the update was disturbed";
  EXPECT_EQ(Blocks(p, held), static_cast<std::size_t>(kBlockCount) + (inside_a_box ? 3 : 0));
  EXPECT_TRUE(p.Received(second, CmdWriteBlock).empty());
  EXPECT_TRUE(second.Flash() == seconds_flash);
}

INSTANTIATE_TEST_SUITE_P(Integrity, FromASecondInstrument, ::testing::Bool(), [](const auto& info) {
  return info.param ? "InsideABox" : "BetweenTicks";
});

// ---- From an instrument that keeps sending them, before a press. ----

const Text kSendsInputReports = u"Прибор присылает отчёты: обновление не начато";

// `from` sends an input report every `period_us` for `for_us` while the program runs.
void Stream(IntegrityProgram& p, SimulatedInstrument& from, std::int64_t period_us,
            std::int64_t for_us) {
  for (std::int64_t sent_for = 0; sent_for < for_us; sent_for += period_us) {
    p.InputReport(from);
    p.Settle();
    p.View.Timers.RunFor(period_us);
  }
}

// Sends nothing, says why and leaves the button on.
void ExpectRefusedPress(IntegrityProgram& p, SimulatedInstrument& held) {
  p.Settle();
  ASSERT_TRUE(p.View.UpdateEnabled);
  const std::size_t received = p.Received(held).size();
  p.View.ClickUpdate();
  p.Settle();
  EXPECT_EQ(p.Received(held).size(), received) << "the press sent something";
  ASSERT_FALSE(p.View.Log.empty());
  EXPECT_EQ(p.View.Log.back(), kSendsInputReports);
  EXPECT_EQ(held.Memory(FirmwareStateCell), 1);
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));
  EXPECT_TRUE(p.View.UpdateEnabled);
}

class StreamingInstrument : public ::testing::TestWithParam<int> {};  // reports a second

TEST_P(StreamingInstrument, APressSendsNothingUntilItHasBeenQuietAWhile) {
  const std::int64_t period_us = 1'000'000 / GetParam();
  IntegrityProgram p;
  SimulatedInstrument& held = p.Attach();
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));

  Stream(p, held, period_us, 2'000'000);
  ExpectRefusedPress(p, held);
  // Quiet since its last report for a millisecond short of the window: still refused.
  p.View.Timers.RunFor(InputReportQuietUs - period_us - 1'000);
  ExpectRefusedPress(p, held);
  EXPECT_TRUE(p.Received(held, CmdEraseFlash).empty());

  p.View.Timers.RunFor(1'000);
  EXPECT_EQ(p.NewAttemptCompletes(held), "");
}

INSTANTIATE_TEST_SUITE_P(Integrity, StreamingInstrument, ::testing::Values(1, 5, 20),
                         [](const auto& info) { return std::to_string(info.param) + "PerSecond"; });

// ---- Outside an update: the poll goes on at its next tick. ----

class OutsideAnUpdate : public ::testing::TestWithParam<bool> {};

TEST_P(OutsideAnUpdate, ThePollReadsTheInstrumentAgainAtItsNextTick) {
  const bool from_second = GetParam();
  IntegrityProgram p;
  SimulatedInstrument& second = p.NewInstrument("second instrument");
  if (from_second) {
    p.Plug(second);
    p.Settle();
  }
  SimulatedInstrument& held = p.Attach("held instrument");
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));
  const HidDevice* device = p.S.CurrentDevice;
  const std::size_t polled = p.Received(held).size();

  p.InputReport(from_second ? second : held);
  p.Settle();
  EXPECT_EQ(p.InputReportsHanded(), 1);
  EXPECT_EQ(p.S.CurrentDevice, device);

  p.RunUntil([] { return false; }, kOnePollTickUs);
  EXPECT_GT(p.Received(held).size(), polled) << "the poll did not read the instrument";
  EXPECT_TRUE(p.View.UpdateEnabled);
  EXPECT_EQ(p.NewAttemptCompletes(held), "");
}

INSTANTIATE_TEST_SUITE_P(Integrity, OutsideAnUpdate, ::testing::Bool(), [](const auto& info) {
  return info.param ? "FromASecondInstrument" : "FromTheHeldInstrument";
});

}  // namespace
}  // namespace kr29::testing
