// The held instrument changing before and during a press: a second instrument plugged in,
// listed after the first, so that the next enumeration holds it unless an update writes the
// first. No update is offered for an instrument until the poll has read its serial number, and
// every update goes by the serial number of the instrument it erased.

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/integrity/integrity_program.h"

namespace kr29::testing {
namespace {

using Stage = WholeProgram::Stage;

// As the poll shows them: the model's own, and the one WholeProgram gives its second instrument.
const Text kFirstSerial = u"123456789ABC1032547698BA";
const Text kSecondSerial = u"123456789ABCDEF001234520";

struct Known {
  SimulatedInstrument& instrument;
  Text serial;
};

// Runs `press`: it erased at most one of `known`, and the journal's record of it, if it opened
// one, names that instrument.
void ExpectTheRecordNamesTheErased(IntegrityProgram& p, const std::vector<Known>& known,
                                   const std::function<void()>& press) {
  std::vector<std::size_t> erases_before;
  for (const Known& k : known) {
    erases_before.push_back(p.Received(k.instrument, CmdEraseFlash).size());
  }
  const std::size_t records_before = p.JournalRecords().size();
  press();
  std::vector<Text> erased;
  for (std::size_t i = 0; i < known.size(); ++i) {
    if (p.Received(known[i].instrument, CmdEraseFlash).size() > erases_before[i]) {
      erased.push_back(known[i].serial);
    }
  }
  ASSERT_LE(erased.size(), 1u);
  const std::vector<JournalRecord> records = p.JournalRecords();
  ASSERT_EQ(records.size(), records_before + erased.size());
  if (!erased.empty()) {
    EXPECT_EQ(records.back().Serial, Utf8(erased.front()));
  }
}

// ---- What the window offers right after the held instrument changed. ----

struct ChangeCase {
  const char* name;
  bool second_listed_first;  // attached before the first, so that the first is the one held
  std::function<void(IntegrityProgram& p, SimulatedInstrument& first, SimulatedInstrument& second)>
      change;
  bool held_changes;
  Text serial_after_the_tick;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

class HeldInstrumentChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(HeldInstrumentChanges, TheUpdateWaitsForTheSerialNumberOfTheOneHeldNow) {
  const ChangeCase& c = GetParam();
  IntegrityProgram p;
  SimulatedInstrument& first = p.NewInstrument("first instrument");
  SimulatedInstrument& second = p.NewInstrument("second instrument");
  if (c.second_listed_first) {
    p.Plug(second);
    p.Settle();
  }
  p.Plug(first);
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));
  ASSERT_EQ(p.View.Serial, kFirstSerial);
  const HidDevice* held_before = p.S.CurrentDevice;

  c.change(p, first, second);
  p.Settle();

  ASSERT_NE(p.S.CurrentDevice, nullptr);
  EXPECT_EQ(p.S.CurrentDevice != held_before, c.held_changes);
  EXPECT_EQ(p.View.UpdateEnabled, !c.held_changes);
  EXPECT_EQ(p.View.Serial, u"");  // every enumeration empties it
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 1'000'000));
  EXPECT_EQ(p.View.Serial, c.serial_after_the_tick);
}

void PlugSecond(IntegrityProgram& p, SimulatedInstrument&, SimulatedInstrument& second) {
  p.Plug(second);
}
void ReplaceFirstBySecond(IntegrityProgram& p, SimulatedInstrument& first,
                          SimulatedInstrument& second) {
  p.Unplug(first);
  p.Plug(second);
}
void ReplugFirst(IntegrityProgram& p, SimulatedInstrument& first, SimulatedInstrument&) {
  p.Unplug(first);
  p.Settle();
  p.Plug(first);
}
void UnplugFirst(IntegrityProgram& p, SimulatedInstrument& first, SimulatedInstrument&) {
  p.Unplug(first);
}
void PlugMouse(IntegrityProgram& p, SimulatedInstrument&, SimulatedInstrument&) {
  p.PlugOther();
}

INSTANTIATE_TEST_SUITE_P(
    Integrity, HeldInstrumentChanges,
    ::testing::Values(
        ChangeCase{"ASecondInstrumentPluggedIn", false, PlugSecond, true, kSecondSerial},
        ChangeCase{"TheFirstReplacedByTheSecondInOnePass", false, ReplaceFirstBySecond, true,
                   kSecondSerial},
        // Another device object, though the same instrument: nothing read from the old one
        // passes for it.
        ChangeCase{"TheSameInstrumentPluggedInAgain", false, ReplugFirst, true, kFirstSerial},
        ChangeCase{"AMousePluggedIn", false, PlugMouse, false, kFirstSerial},
        // Every enumeration meets the second on its way to the first.
        ChangeCase{"AMousePluggedInBesideASecondListedFirst", true, PlugMouse, false, kFirstSerial},
        ChangeCase{"TheFirstUnpluggedBesideASecondListedFirst", true, UnplugFirst, true,
                   kSecondSerial}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- A second instrument plugged in at every moment of a press. ----

enum class When { BeforeTheClick, InsideTheBatteryQuestion, AtAStep };

struct MomentCase {
  const char* name;
  When when;
  Stage stage = Stage::BeforeSend;
  Step step{};
};

void PrintTo(const MomentCase& c, std::ostream* out) {
  *out << c.name;
}

class SecondInstrumentAt : public ::testing::TestWithParam<MomentCase> {};

TEST_P(SecondInstrumentAt, EachUpdateGoesByTheSerialNumberOfTheInstrumentItErased) {
  const MomentCase& c = GetParam();
  IntegrityProgram p;
  SimulatedInstrument& first = p.NewInstrument("first instrument");
  SimulatedInstrument& second = p.NewInstrument("second instrument");
  const std::vector<Known> known{{first, kFirstSerial}, {second, kSecondSerial}};
  if (c.when == When::InsideTheBatteryQuestion) {
    first.SetBattery(3000);
    p.View.AnswerYes = true;
    p.View.WhileQuestionOpen = [&] {
      p.Plug(second);
      p.Settle();
      p.View.WhileQuestionOpen = nullptr;
    };
  }
  p.Plug(first);
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));
  ASSERT_EQ(p.View.Serial, kFirstSerial);
  if (c.when == When::BeforeTheClick) {
    p.Plug(second);
    p.Settle();
  } else if (c.when == When::AtAStep) {
    p.At(first, c.stage, c.step, [&] { p.Plug(second); });
  }

  ExpectTheRecordNamesTheErased(p, known, [&p] {
    p.View.ClickUpdate();
    p.RunUntilIdle();
  });
  EXPECT_EQ(p.PendingActions(), 0u);
  EXPECT_TRUE(second.IsPluggedIn());

  // The second alone now: it is offered under its own serial number, and its update is recorded
  // under it.
  p.Unplug(first);
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));
  EXPECT_EQ(p.View.Serial, kSecondSerial);
  ExpectTheRecordNamesTheErased(p, known, [&p] {
    p.View.ClickUpdate();
    p.RunUntilIdle();
  });
  EXPECT_EQ(p.Received(second, CmdEraseFlash).size(), 1u);
  EXPECT_EQ(p.Successes(), static_cast<int>(p.JournalRecords().size()));
}

INSTANTIATE_TEST_SUITE_P(
    Integrity, SecondInstrumentAt,
    ::testing::Values(
        MomentCase{"TheMomentTheSerialNumberIsShown", When::BeforeTheClick},
        MomentCase{"TheBatteryQuestion", When::InsideTheBatteryQuestion},
        MomentCase{"TheOptionBits", When::AtAStep, Stage::BeforeSend, kOptionBitsStep},
        MomentCase{"TheOptionBitsReply", When::AtAStep, Stage::AfterGet, kOptionBitsStep},
        MomentCase{"TheEraseReply", When::AtAStep, Stage::AfterGet, kEraseStep},
        MomentCase{"TheUpdatingMark", When::AtAStep, Stage::AfterGet, kUpdatingMarkStep},
        MomentCase{"TheFirstBlock", When::AtAStep, Stage::BeforeSend, BlockStep(0)},
        MomentCase{"TheCompleteMark", When::AtAStep, Stage::AfterGet, kCompleteMarkStep}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kr29::testing
