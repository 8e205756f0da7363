// Two copies of the program on one instrument. While one writes it, a press in the other
// sends nothing and says why; the first update goes on to its end, and once it has ended,
// however it ended, the other copy may write the instrument.

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "image/firmware_image.h"
#include "tests/integrity/integrity_program.h"
#include "window/window_handlers.h"

namespace kr29::testing {
namespace {

using Stage = WholeProgram::Stage;

const Text kHeldByAnotherProgram = u"Прибор занят другой программой";

bool HoldsImage(const SimulatedInstrument& instrument) {
  const std::vector<std::uint8_t> flash = instrument.Flash();
  return std::equal(flash.begin(), flash.end(), FirmwareImage.begin(), FirmwareImage.end()) &&
         instrument.Memory(FirmwareStateCell) == 1;
}

// Lets `second` write the instrument from the start and checks that its update completes.
void SecondUpdateCompletes(IntegrityProgram& p, SecondCopy& second,
                           SimulatedInstrument& instrument) {
  ASSERT_TRUE(second.WaitForUpdateButton());
  p.Invariants.PressBegan();
  second.View.ClickUpdate();
  second.RunUntilIdle();
  EXPECT_FALSE(second.HasLogged(kHeldByAnotherProgram));
  EXPECT_TRUE(second.HasLogged(u"Прошивка успешно"));
  EXPECT_TRUE(HoldsImage(instrument));
}

class SecondPressAtBlock : public ::testing::TestWithParam<int> {};

TEST_P(SecondPressAtBlock, SendsNothingAndTheFirstUpdateCompletes) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  SecondCopy second(p);
  ASSERT_TRUE(second.WaitForUpdateButton());

  std::size_t sent_before_press = 0;
  p.At(instrument, Stage::BeforeSend, BlockStep(GetParam()), [&] {
    sent_before_press = second.Transfers();
    second.View.ClickUpdate();
  });
  ASSERT_TRUE(p.PressUpdate());

  EXPECT_EQ(p.PendingActions(), 0u);
  EXPECT_EQ(second.Transfers(), sent_before_press) << second.TraceText();
  EXPECT_TRUE(second.HasLogged(kHeldByAnotherProgram));
  EXPECT_TRUE(second.View.UpdateEnabled) << "the refused copy still offers the update";
  EXPECT_EQ(p.Successes(), 1);
  EXPECT_EQ(p.Received(instrument, CmdEraseFlash).size(), 1u);
  EXPECT_TRUE(HoldsImage(instrument));

  // The first update has ended: the instrument is free for the other copy.
  SecondUpdateCompletes(p, second, instrument);
}

INSTANTIATE_TEST_SUITE_P(Blocks, SecondPressAtBlock, ::testing::Values(0, 1, 3000, kBlockCount - 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "block_" + std::to_string(info.param);
                         });

// ---- The claim goes back at every end of the first copy's update. ----

struct EndCase {
  const char* name;
  bool completes;
  std::function<void(IntegrityProgram& p, SimulatedInstrument& instrument)> end_at_block_10;
};

void PrintTo(const EndCase& c, std::ostream* out) {
  *out << c.name;
}

class FirstUpdateEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(FirstUpdateEnds, TheOtherCopyMayWriteTheInstrumentAfter) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  SecondCopy second(p);
  GetParam().end_at_block_10(p, instrument);
  ASSERT_TRUE(p.PressUpdate());
  EXPECT_FALSE(p.UpdateArmed());
  EXPECT_EQ(p.Successes(), GetParam().completes ? 1 : 0);

  instrument.SetOptionBits(0xE0);
  SecondUpdateCompletes(p, second, instrument);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, FirstUpdateEnds,
    ::testing::Values(EndCase{"Completed", true, [](IntegrityProgram&, SimulatedInstrument&) {}},
                      EndCase{"StoppedByAWrongChecksum", false,
                              [](IntegrityProgram&, SimulatedInstrument& instrument) {
                                instrument.WrongChecksumAtBlock(10);
                              }},
                      EndCase{"WindowClosed", false,
                              [](IntegrityProgram& p, SimulatedInstrument& instrument) {
                                p.At(instrument, Stage::AfterGet, BlockStep(10),
                                     [&p] { FormClose(p.S); });
                              }},
                      EndCase{"WriteBitsNotSet", false,
                              [](IntegrityProgram&, SimulatedInstrument& instrument) {
                                instrument.SetOptionBits(0x00);
                              }}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// ---- The other copy's poll between this copy's send and its read. ----

// The instrument keeps one reply for all its handles, as a HID device does: a report of the
// other copy between a send and its read would take that read's reply, or hand over its own.

const Text kCurrentFirmware = u"Текущая версия прошивки F1.23";

struct LandingCase {
  const char* name;
  Step step;
};

void PrintTo(const LandingCase& c, std::ostream* out) {
  *out << c.name;
}

class OtherCopysPollAt : public ::testing::TestWithParam<LandingCase> {};

TEST_P(OtherCopysPollAt, SendsNothingAndTheUpdateCompletes) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  SecondCopy second(p);
  ASSERT_TRUE(second.WaitForUpdateButton());
  const Text serial = second.View.Serial;
  const Text battery = second.View.Battery;
  const std::size_t sent_before = second.Transfers();
  p.At(instrument, Stage::AfterSend, GetParam().step, [&second] { second.PollNow(); });

  ASSERT_TRUE(p.PressUpdate());
  EXPECT_EQ(p.PendingActions(), 0u);
  EXPECT_EQ(second.Transfers(), sent_before) << second.TraceText();
  EXPECT_EQ(second.View.Status, kHeldByAnotherProgram);
  EXPECT_EQ(second.View.Serial, serial);
  EXPECT_EQ(second.View.Battery, battery);
  EXPECT_EQ(p.Successes(), 1);
  EXPECT_TRUE(HoldsImage(instrument));

  // Free again: the other copy's poll resumes by itself and shows the new firmware.
  EXPECT_TRUE(second.View.Timers.RunUntil(
      [&second] { return second.View.Status == kCurrentFirmware; }, 600'000));
}

INSTANTIATE_TEST_SUITE_P(Steps, OtherCopysPollAt,
                         ::testing::Values(LandingCase{"ThisCopysPoll", {CmdReadSerialNumber}},
                                           LandingCase{"TheOptionBits", kOptionBitsStep},
                                           LandingCase{"TheErase", kEraseStep},
                                           LandingCase{"TheUpdatingMark", kUpdatingMarkStep},
                                           LandingCase{"TheFirstBlock", BlockStep(0)},
                                           LandingCase{"Block3000", BlockStep(3000)},
                                           LandingCase{"TheLastBlock", BlockStep(kBlockCount - 1)},
                                           LandingCase{"TheCompleteMark", kCompleteMarkStep}),
                         [](const ::testing::TestParamInfo<LandingCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(OtherCopysPoll, BetweenEverySendAndReadOfAWholeUpdateSendsNothing) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  SecondCopy second(p);
  ASSERT_TRUE(second.WaitForUpdateButton());
  const std::size_t sent_before = second.Transfers();
  bool polling = false;
  int landings = 0;
  p.OnEveryTransfer = [&](SimulatedInstrument&, Stage stage, const Report&) {
    if (stage != Stage::AfterSend || std::exchange(polling, true)) {
      return;
    }
    ++landings;
    second.PollNow();
    polling = false;
  };

  ASSERT_TRUE(p.PressUpdate());
  p.OnEveryTransfer = nullptr;
  EXPECT_GT(landings, kBlockCount);
  EXPECT_EQ(second.Transfers(), sent_before);
  EXPECT_EQ(p.Successes(), 1);
  EXPECT_TRUE(HoldsImage(instrument));
  EXPECT_TRUE(second.View.Timers.RunUntil(
      [&second] { return second.View.Status == kCurrentFirmware; }, 600'000));
}

}  // namespace
}  // namespace kr29::testing
