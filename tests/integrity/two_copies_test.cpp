// Two copies of the program on one instrument. While one writes it, a press in the other
// sends nothing and says why; the first update goes on to its end, and once it has ended,
// however it ended, the other copy may write the instrument.

#include <functional>
#include <ostream>
#include <string>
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

}  // namespace
}  // namespace kr29::testing
