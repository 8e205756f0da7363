// Other devices coming and going while an update runs: a second instrument in either list
// order, the held instrument found again inside an open message box, and a storm of
// unrelated HID devices. The update writes only the instrument it erased; while that one
// stays attached the others do not disturb it.

#include <deque>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/integrity/integrity_program.h"

namespace kr29::testing {
namespace {

using Stage = WholeProgram::Stage;

std::string PathOf(const HidDevice* device) {
  return device == nullptr ? "none" : device->Path();
}

// ---- A second instrument plugged, unplugged or re-plugged mid-update. ----

enum class Op { PlugOther, UnplugOther, UnplugHeld };

struct Event {
  Step step;
  Op op;
};

struct TwoInstrumentsCase {
  const char* name;
  bool other_listed_first;  // present before the held one; else it arrives mid-update
  std::vector<Event> events;
  bool held_stays;
};

void PrintTo(const TwoInstrumentsCase& c, std::ostream* out) {
  *out << c.name;
}

class TwoInstruments : public ::testing::TestWithParam<TwoInstrumentsCase> {};

TEST_P(TwoInstruments, OnlyTheErasedInstrumentIsWrittenAndItsUpdateGoesOn) {
  const TwoInstrumentsCase& c = GetParam();
  IntegrityProgram p;
  SimulatedInstrument& other = p.NewInstrument("other instrument");
  if (c.other_listed_first) {
    p.Plug(other);
    p.Settle();
  }
  SimulatedInstrument& held = p.Attach("held instrument");
  ASSERT_TRUE(held.IsPluggedIn());
  const std::vector<std::uint8_t> others_flash = other.Flash();
  for (const Event& e : c.events) {
    p.At(held, Stage::BeforeSend, e.step, [&p, &held, &other, op = e.op] {
      switch (op) {
        case Op::PlugOther:
          return p.Plug(other);
        case Op::UnplugOther:
          return p.Unplug(other);
        case Op::UnplugHeld:
          return p.Unplug(held);
      }
    });
  }

  ASSERT_TRUE(p.PressUpdate());
  EXPECT_EQ(p.PendingActions(), 0u);
  EXPECT_TRUE(p.Received(other, CmdWriteBlock).empty());
  EXPECT_TRUE(p.Received(other, CmdWriteMemory).empty());
  EXPECT_TRUE(other.Flash() == others_flash) << "the other instrument's flash changed";
  if (c.held_stays) {
    EXPECT_EQ(p.Successes(), 1) << "the held instrument's update was disturbed";
    EXPECT_EQ(p.Received(held, CmdWriteBlock).size(), static_cast<std::size_t>(kBlockCount));
    return;
  }
  EXPECT_EQ(p.Successes(), 0);
  p.Plug(held);  // listed last now, so it is the one the window offers
  EXPECT_EQ(p.NewAttemptCompletes(held), "");
}

INSTANTIATE_TEST_SUITE_P(
    Integrity, TwoInstruments,
    ::testing::Values(
        TwoInstrumentsCase{
            "OtherPluggedAtBlock3000", false, {{BlockStep(3000), Op::PlugOther}}, true},
        TwoInstrumentsCase{"OtherPluggedAtTheErase", false, {{kEraseStep, Op::PlugOther}}, true},
        TwoInstrumentsCase{"OtherPluggedAtTheLastBlock",
                           false,
                           {{BlockStep(kBlockCount - 1), Op::PlugOther}},
                           true},
        TwoInstrumentsCase{"OtherPluggedAndUnpluggedAgain",
                           false,
                           {{BlockStep(2000), Op::PlugOther}, {BlockStep(5000), Op::UnplugOther}},
                           true},
        TwoInstrumentsCase{"OtherPluggedThenHeldUnplugged",
                           false,
                           {{BlockStep(3000), Op::PlugOther}, {BlockStep(4000), Op::UnplugHeld}},
                           false},
        TwoInstrumentsCase{
            "OtherListedFirstUnplugged", true, {{BlockStep(3000), Op::UnplugOther}}, true},
        TwoInstrumentsCase{"OtherListedFirstReplugged",
                           true,
                           {{BlockStep(3000), Op::UnplugOther}, {BlockStep(3100), Op::PlugOther}},
                           true},
        TwoInstrumentsCase{
            "OtherListedFirstHeldUnplugged", true, {{BlockStep(3000), Op::UnplugHeld}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The held instrument lost or found again while a message box is open. ----

enum class Inside { ReFound, Unplugged, OtherPlugged };

struct BoxCase {
  const char* name;
  Step step;
  bool wrong_checksum;  // "Сбой записи 1 " at a block; else "Ошибка записи" (four bad echoes)
  Inside inside;
  bool held_completes;
};

void PrintTo(const BoxCase& c, std::ostream* out) {
  *out << c.name;
}

// The user closes the box before the poll's next tick, or after it.
class InsideABox : public ::testing::TestWithParam<std::tuple<BoxCase, std::int64_t>> {};

TEST_P(InsideABox, TheUpdateNeverGoesOnToAnotherObject) {
  const BoxCase& c = std::get<0>(GetParam());
  IntegrityProgram p;
  p.BoxOpenForUs = std::get<1>(GetParam());
  SimulatedInstrument& held = p.Attach("held instrument");
  SimulatedInstrument& other = p.NewInstrument("other instrument");
  p.At(held, Stage::BeforeSend, c.step, [&] {
    if (c.wrong_checksum) {
      held.WrongChecksumAtBlock(c.step.block);
    } else {
      held.WrongEcho(4);
    }
  });
  bool opened = false;
  p.WhileBoxOpen = [&](std::size_t) {
    if (std::exchange(opened, true)) {
      return;
    }
    if (c.inside == Inside::OtherPlugged) {
      p.Plug(other);
      return;
    }
    p.Unplug(held);
    if (c.inside == Inside::ReFound) {
      p.Settle();
      p.Plug(held);
    }
  };

  ASSERT_TRUE(p.PressUpdate());
  p.RunUntil([] { return false; }, 2'000'000);  // the poll, and whatever else is left armed
  EXPECT_TRUE(opened);
  EXPECT_TRUE(p.Received(other, CmdWriteBlock).empty());
  EXPECT_EQ(p.Successes(), c.held_completes ? 1 : 0);
  if (c.held_completes) {
    return;
  }
  p.WhileBoxOpen = nullptr;
  if (c.inside == Inside::OtherPlugged) {
    p.Unplug(other);
  }
  p.Plug(held);
  EXPECT_EQ(p.NewAttemptCompletes(held), "");
}

INSTANTIATE_TEST_SUITE_P(
    Integrity, InsideABox,
    ::testing::Combine(
        ::testing::Values(
            BoxCase{"EchoBoxAtABlockReFound", BlockStep(1000), false, Inside::ReFound, false},
            BoxCase{"EchoBoxAtABlockUnplugged", BlockStep(1000), false, Inside::Unplugged, false},
            BoxCase{"EchoBoxAtABlockOtherPlugged", BlockStep(1000), false, Inside::OtherPlugged,
                    true},
            BoxCase{"ChecksumBoxReFound", BlockStep(1000), true, Inside::ReFound, false},
            BoxCase{"ChecksumBoxOtherPlugged", BlockStep(1000), true, Inside::OtherPlugged, false},
            BoxCase{"EchoBoxAtTheUpdatingMarkReFound", kUpdatingMarkStep, false, Inside::ReFound,
                    false},
            BoxCase{"EchoBoxAtTheUpdatingMarkUnplugged", kUpdatingMarkStep, false,
                    Inside::Unplugged, false},
            BoxCase{"EchoBoxAtTheCompleteMarkReFound", kCompleteMarkStep, false, Inside::ReFound,
                    false}),
        ::testing::Values(20'000, 1'000'000)),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_OpenFor" +
             std::to_string(std::get<1>(info.param) / 1000) + "ms";
    });

// ---- A storm of unrelated HID devices during one update. ----

// Also after the instrument was once unplugged and plugged in again before the press: its
// old object stays listed and is reported removed again at every pass of the storm.
class Storm : public ::testing::TestWithParam<bool> {};

TEST_P(Storm, AThousandUnrelatedArrivalsAndRemovalsLeaveTheUpdateAlone) {
  IntegrityProgram p;
  SimulatedInstrument& held = p.Attach("held instrument");
  if (GetParam()) {
    p.Unplug(held);
    p.Settle();
    p.Plug(held);
    p.Settle();
  }
  std::deque<std::string> present;
  constexpr int kEvents = 1000;
  for (int i = 0; i < kEvents; ++i) {
    p.At(held, i % 3 == 0 ? Stage::BeforeSend : Stage::AfterGet, BlockStep(3 + 6 * i),
         [&p, &present, i] {
           if (i % 2 == 1) {
             p.UnplugOther(present.front());
             present.pop_front();
             return;
           }
           switch (i / 2 % 3) {
             case 0:
               return present.push_back(p.PlugOther(0x046D, 0xC077));
             case 1:
               return present.push_back(p.PlugOther(0x413C, 0x2113));
             default:
               return present.push_back(p.PlugUnidentified());
           }
         });
  }
  const std::string held_path = PathOf(p.S.CurrentDevice);

  ASSERT_TRUE(p.PressUpdate());

  EXPECT_EQ(p.PendingActions(), 0u);
  EXPECT_TRUE(present.empty());
  EXPECT_EQ(p.Successes(), 1);
  EXPECT_EQ(p.Received(held, CmdWriteBlock).size(), static_cast<std::size_t>(kBlockCount));
  EXPECT_EQ(PathOf(p.S.CurrentDevice), held_path);
}

INSTANTIATE_TEST_SUITE_P(Integrity, Storm, ::testing::Bool(), [](const auto& info) {
  return info.param ? "AfterAReplug" : "FirstConnection";
});

// A thousand devices behind a hub plugged at one block, then pulled out at a later one: each
// burst runs one pass between two blocks, and the update goes on.
TEST(Burst, AThousandNoticesAtOnceRunOnePassEachAndLeaveTheUpdateAlone) {
  IntegrityProgram p;
  SimulatedInstrument& held = p.Attach("held instrument");
  std::vector<std::string> hub;
  p.At(held, Stage::AfterGet, BlockStep(2000), [&] {
    for (int i = 0; i < 1000; ++i) {
      hub.push_back(p.PlugOther());
    }
  });
  p.At(held, Stage::AfterGet, BlockStep(4000), [&] {
    for (const std::string& path : hub) {
      p.UnplugOther(path);
    }
  });
  const int before = p.DevicePasses();

  ASSERT_TRUE(p.PressUpdate());
  EXPECT_EQ(p.PendingActions(), 0u);
  EXPECT_EQ(p.DevicePasses() - before, 2);
  EXPECT_EQ(p.Successes(), 1);
  EXPECT_EQ(p.Received(held, CmdWriteBlock).size(), static_cast<std::size_t>(kBlockCount));
}

}  // namespace
}  // namespace kr29::testing
