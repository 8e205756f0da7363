// The instrument pulled out at every kind of step of an update: the promises hold, and
// once it is back a new attempt completes.

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/integrity/integrity_program.h"

namespace kr29::testing {
namespace {

using Stage = WholeProgram::Stage;

struct UnplugCase {
  Step step;
  Stage stage;
};

std::string StageName(Stage stage) {
  switch (stage) {
    case Stage::BeforeSend:
      return "BeforeItActed";
    case Stage::AfterSend:
      return "AfterItActed";
    case Stage::BeforeGet:
      return "BeforeItsReply";
    case Stage::AfterGet:
      return "AfterItReplied";
  }
  return "";
}

std::string CaseName(const UnplugCase& c) {
  return TestName(Name(c.step) + " " + StageName(c.stage));
}

void PrintTo(const UnplugCase& c, std::ostream* out) {
  *out << CaseName(c);
}

class UnplugAt : public ::testing::TestWithParam<UnplugCase> {};

TEST_P(UnplugAt, KeepsThePromisesAndANewAttemptCompletesOnceItIsBack) {
  const UnplugCase& c = GetParam();
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  p.At(instrument, c.stage, c.step, [&] { p.Unplug(instrument); });

  ASSERT_TRUE(p.PressUpdate());
  EXPECT_EQ(p.PendingActions(), 0u) << "the update never reached " << Name(c.step);
  EXPECT_FALSE(instrument.IsPluggedIn());
  // Only an instrument whose last reply was read can have been told it is complete.
  if (c.step.mark != 1 || c.stage != Stage::AfterGet) {
    EXPECT_EQ(p.Successes(), 0);
  }
  EXPECT_FALSE(p.UpdateArmed());
  EXPECT_TRUE(p.View.Timers.IsEnabled(TimerId::Timer1));

  p.Plug(instrument);
  EXPECT_EQ(p.NewAttemptCompletes(instrument), "");
}

std::vector<UnplugCase> Cases() {
  std::vector<int> blocks = {0, 1, 4095, 4096, 4097, kBlockCount - 1};
  std::mt19937 seeded(29);
  for (int i = 0; i < 8; ++i) {
    blocks.push_back(std::uniform_int_distribution<int>(2, kBlockCount - 2)(seeded));
  }
  std::vector<UnplugCase> cases;
  for (const Stage stage : {Stage::BeforeSend, Stage::AfterSend}) {
    for (const int block : blocks) {
      cases.push_back({BlockStep(block), stage});
    }
  }
  for (const Step& step : {kEraseStep, kUpdatingMarkStep, kCompleteMarkStep}) {
    for (const Stage stage : {Stage::BeforeSend, Stage::AfterSend, Stage::AfterGet}) {
      cases.push_back({step, stage});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Integrity, UnplugAt, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return CaseName(info.param); });

// Pulled out and plugged in again before the next device pass: the pass sees the old object
// go and a new one come. The update stops, and the window offers the new attempt by itself.
class ReplugAt : public ::testing::TestWithParam<UnplugCase> {};

TEST_P(ReplugAt, StopsTheUpdateAndOffersANewAttemptWithoutAnotherReplug) {
  const UnplugCase& c = GetParam();
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  p.At(instrument, c.stage, c.step, [&] {
    p.Unplug(instrument);
    p.Plug(instrument);
  });

  ASSERT_TRUE(p.PressUpdate());
  EXPECT_EQ(p.PendingActions(), 0u);
  EXPECT_TRUE(instrument.IsPluggedIn());
  EXPECT_FALSE(p.UpdateArmed());
  EXPECT_EQ(p.NewAttemptCompletes(instrument), "");
}

INSTANTIATE_TEST_SUITE_P(Integrity, ReplugAt,
                         ::testing::Values(UnplugCase{kEraseStep, Stage::AfterSend},
                                           UnplugCase{kUpdatingMarkStep, Stage::AfterGet},
                                           UnplugCase{BlockStep(3000), Stage::BeforeSend},
                                           UnplugCase{BlockStep(3000), Stage::AfterSend},
                                           UnplugCase{kCompleteMarkStep, Stage::BeforeSend}),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace
}  // namespace kr29::testing
