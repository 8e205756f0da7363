// Every fault of the instrument's link at every step of an update, then seeded runs of
// random faults. The promises hold whatever happens; faults that the exchange's retries
// absorb let the update complete at once, and after any other a new attempt completes.

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "image/firmware_image.h"
#include "tests/integrity/integrity_program.h"

namespace kr29::testing {
namespace {

using Stage = WholeProgram::Stage;

// The steps a fault can hit.
enum class Hits { AnyStep, VerifiedWrites, Blocks, JudgedReplies };

// One row of the fault table. The tests never call `arm` directly: they queue it with `At`, so it
// runs inside the press when the chosen step reaches `stage`.
struct Fault {
  const char* name;
  Stage stage;  // when it is armed, at the faulted step's report
  // Gets the step as well, because some faults depend on its command or block number.
  std::function<void(SimulatedInstrument&, const Step&)> arm;
  bool absorbed;  // the exchange's retries hide it: the update completes in the same press
  // Rows that leave this out run at every entry of Steps(), so a new row gets six cases unless it
  // is narrowed.
  Hits hits = Hits::AnyStep;
};

// The position of a row is the test parameter, and queued actions keep references to rows, so the
// table is built once and never changed. CompletesAtOnce looks rows up by name: renaming one here
// without changing it there alters what is expected.
const std::vector<Fault>& Faults() {
  static const std::vector<Fault> faults = {
      {"OneFailedSend", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.FailNextSends(1); }, true},
      {"BothSendsFailed", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.FailNextSends(2); }, false},
      // A verified write never arrives: both sends of all four passes fail.
      {"EverySendFailed", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.FailNextSends(8); }, false,
       Hits::VerifiedWrites},
      {"OneFailedRead", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.FailNextReads(1); }, true},
      {"TwoFailedReads", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.FailNextReads(2); }, true},
      {"ReplyLost", Stage::AfterSend,
       [](SimulatedInstrument& i, const Step&) { i.FailNextReads(3); }, false},
      {"BusyOnce", Stage::BeforeSend, [](SimulatedInstrument& i, const Step&) { i.AnswerBusy(1); },
       true},
      {"BusyTwice", Stage::BeforeSend, [](SimulatedInstrument& i, const Step&) { i.AnswerBusy(2); },
       true},
      {"BusyThrice", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.AnswerBusy(3); }, false},
      {"StatusIsTheCommandCode", Stage::AfterSend,
       [](SimulatedInstrument& i, const Step& s) { i.SetReplyByte(kStatusByte, s.command); }, true},
      {"BusyBusyThenTheCommandCode", Stage::AfterSend,
       [](SimulatedInstrument& i, const Step& s) {
         // Each half alone is absorbed, as BusyTwice and StatusIsTheCommandCode show; together
         // they use up more retries than the exchange has.
         i.AnswerBusy(2);
         i.SetReplyByte(kStatusByte, s.command);
       },
       false},
      {"ShortReplyWithoutStatus", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.ShortReply(24); }, true},
      {"ShortReplyOfThreeBytes", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.ShortReply(3); }, true},
      {"EmptyReply", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.ShortReply(0); }, true},
      // The bytes the step is judged on say no: write bits not set, erase not done.
      {"WrongResult", Stage::AfterSend,
       [](SimulatedInstrument& i, const Step& s) {
         // Hits::JudgedReplies lets only two commands through, so anything but the option bits
         // read is the erase, judged on R2.
         i.SetReplyByte(s.command == CmdReadOptionBits ? kR4 : kR2, 0x00);
       },
       false, Hits::JudgedReplies},
      {"WrongChecksum", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step& s) { i.WrongChecksumAtBlock(s.block); }, false,
       Hits::Blocks},
      {"OneWrongEcho", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.WrongEcho(1); }, true, Hits::VerifiedWrites},
      {"FourWrongEchoes", Stage::BeforeSend,
       [](SimulatedInstrument& i, const Step&) { i.WrongEcho(4); }, false, Hits::VerifiedWrites},
  };
  return faults;
}

// The steps in the order an update takes them, with the first and last block standing for all
// blocks. The random runs replace the block number with any other.
const std::vector<Step>& Steps() {
  static const std::vector<Step> steps = {
      kOptionBitsStep,  kEraseStep, kUpdatingMarkStep, BlockStep(0), BlockStep(kBlockCount - 1),
      kCompleteMarkStep};
  return steps;
}

bool Applies(const Fault& fault, const Step& step) {
  switch (fault.hits) {
    case Hits::AnyStep:
      return true;
    case Hits::VerifiedWrites:
      // The state marks and the blocks both count, so such a fault runs at a mark as well as at a
      // block, where the outcome can differ.
      return step.command == CmdWriteMemory || step.command == CmdWriteBlock;
    case Hits::Blocks:
      return step.command == CmdWriteBlock;
    case Hits::JudgedReplies:
      return step.command == CmdReadOptionBits || step.command == CmdEraseFlash;
  }
  return false;
}

// Where the update goes on although the exchange failed: a block's checksum decides alone,
// and busy, busy, then done with FF FF is a real answer to the erase.
bool CompletesAtOnce(const Fault& fault, const Step& step) {
  // A std::string makes the comparisons below compare text; two `const char*` would compare
  // addresses.
  const std::string name = fault.name;
  // FourWrongEchoes, for example, is not absorbed: at BlockStep(0) this returns true, while at
  // kUpdatingMarkStep it falls through to `absorbed` and returns false. EverySendFailed is not
  // excepted, since the block's data never arrives.
  if (step.command == CmdWriteBlock &&
      (name == "BusyBusyThenTheCommandCode" || name == "FourWrongEchoes")) {
    return true;
  }
  if (step.command == CmdEraseFlash && name == "BusyBusyThenTheCommandCode") {
    return true;
  }
  return fault.absorbed;
}

std::string FaultCaseName(std::size_t fault, std::size_t step) {
  return TestName(std::string(Faults()[fault].name) + "_At_" + Name(Steps()[step]));
}

// Pairs that do not apply are left out here, so no test has to skip itself. A Blocks fault yields
// two cases, an AnyStep fault six.
std::vector<std::tuple<std::size_t, std::size_t>> FaultCases() {
  std::vector<std::tuple<std::size_t, std::size_t>> cases;
  for (std::size_t f = 0; f < Faults().size(); ++f) {
    for (std::size_t s = 0; s < Steps().size(); ++s) {
      if (Applies(Faults()[f], Steps()[s])) {
        cases.emplace_back(f, s);
      }
    }
  }
  return cases;
}

class FaultAtStep : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {};

TEST_P(FaultAtStep, KeepsThePromisesAndEndsInACompleteUpdate) {
  const Fault& fault = Faults()[std::get<0>(GetParam())];
  const Step& step = Steps()[std::get<1>(GetParam())];
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  // Capturing by reference is sound: the action runs during PressUpdate below, and `fault` and
  // `step` refer to the static tables.
  p.At(instrument, fault.stage, step, [&] { fault.arm(instrument, step); });

  ASSERT_TRUE(p.PressUpdate());
  // Shows that the fault was really armed. Without this, a step that never came would let the case
  // pass with nothing tested.
  EXPECT_EQ(p.PendingActions(), 0u);
  EXPECT_FALSE(p.UpdateArmed());
  if (CompletesAtOnce(fault, step)) {
    EXPECT_EQ(p.Successes(), 1) << "the update did not complete in its press";
    return;
  }
  // One fault leaves the link healthy for the end of the press: an erased instrument that
  // does not hold the image is marked 0x88, whatever the invariants excuse.
  const std::vector<std::uint8_t> flash = instrument.Flash();
  // If the erase never arrived, as when both sends of the option bits read fail, the old firmware
  // is intact and no mark is due. If the flash already equals the image, only the final mark can
  // be lacking.
  if (!p.Received(instrument, CmdEraseFlash).empty() &&
      !std::equal(flash.begin(), flash.end(), FirmwareImage.begin(), FirmwareImage.end())) {
    EXPECT_EQ(instrument.Memory(FirmwareStateCell), 0x88);
  }
  // A fault not expected to complete at once may still do so; the table only says that completion
  // is not required.
  if (p.Successes() == 0) {
    EXPECT_EQ(p.NewAttemptCompletes(instrument), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Integrity, FaultAtStep, ::testing::ValuesIn(FaultCases()),
                         [](const auto& info) {
                           return FaultCaseName(std::get<0>(info.param), std::get<1>(info.param));
                         });

// ---- A reply counts only for the command it answers. ----

struct OwnReplyCase {
  const char* name;
  bool write_bits_set;
  // Runs after the option bits are set and before the press.
  std::function<void(IntegrityProgram&, SimulatedInstrument&)> arm;
};

void PrintTo(const OwnReplyCase& c, std::ostream* out) {
  *out << c.name;
}

class OwnReplyOnly : public ::testing::TestWithParam<OwnReplyCase> {};

TEST_P(OwnReplyOnly, NoStepGoesOnOverAnEarlierCommandsReply) {
  const OwnReplyCase& c = GetParam();
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  instrument.SetOptionBits(c.write_bits_set ? 0xE0 : 0x00);
  c.arm(p, instrument);

  ASSERT_TRUE(p.PressUpdate());
  EXPECT_EQ(p.PendingActions(), 0u);
  // With the bits set, the erase may or may not have arrived, depending on the case, so only the
  // other cases check it.
  if (!c.write_bits_set) {
    EXPECT_TRUE(p.Received(instrument, CmdEraseFlash).empty())
        << "erased although the write bits are not set";
  }
  // Holds for both kinds of case: without an erase confirmed by its own reply, no block may
  // follow.
  EXPECT_TRUE(p.Received(instrument, CmdWriteBlock).empty());
  EXPECT_EQ(p.Successes(), 0);

  // Queued actions are used up by now, but this hook would go on altering every memory reply
  // during the new attempt.
  p.OnEveryTransfer = nullptr;
  instrument.SetOptionBits(0xE0);
  EXPECT_EQ(p.NewAttemptCompletes(instrument), "");
}

// Plants the bytes that a finished erase answers with, so that a program judging an old reply
// would go on to the blocks.
void StaleFFFF(SimulatedInstrument& instrument) {
  instrument.SetReplyByte(kR1, 0xFF);
  instrument.SetReplyByte(kR2, 0xFF);
}

INSTANTIATE_TEST_SUITE_P(
    Integrity, OwnReplyOnly,
    ::testing::Values(
        OwnReplyCase{"OptionBitsNeverSentOverAStaleE0", false,
                     [](IntegrityProgram& p, SimulatedInstrument& i) {
                       p.At(i, Stage::BeforeSend, kOptionBitsStep, [&i] {
                         i.SetReplyByte(kR4, 0xE0);
                         // Both sends fail, so the command never reaches the instrument and the
                         // planted 0xE0 cannot be an answer to it.
                         i.FailNextSends(2);
                       });
                     }},
        OwnReplyCase{"OptionBitsUnreadOverAStaleE0", false,
                     [](IntegrityProgram& p, SimulatedInstrument& i) {
                       // The instrument's memory replies carry 0xE0 where R4 is not read.
                       p.OnEveryTransfer = [](SimulatedInstrument& any, Stage stage,
                                              const Report& sent) {
                         if (stage == Stage::AfterSend && sent[kCommandByte] == CmdReadMemory) {
                           any.SetReplyByte(kR4, 0xE0);
                         }
                       };
                       // Three failed reads are one more than the exchange absorbs: the command is
                       // sent, but its reply is never read.
                       p.At(i, Stage::BeforeSend, kOptionBitsStep, [&i] { i.FailNextReads(3); });
                     }},
        OwnReplyCase{"EraseNeverSentOverAStaleFFFF", true,
                     [](IntegrityProgram& p, SimulatedInstrument& i) {
                       p.At(i, Stage::BeforeSend, kEraseStep, [&i] {
                         StaleFFFF(i);
                         i.FailNextSends(2);
                       });
                     }},
        OwnReplyCase{"EraseUnansweredOverAStaleFFFF", true,
                     [](IntegrityProgram& p, SimulatedInstrument& i) {
                       // The bytes are planted in the reply of the step just before the erase, the
                       // one most likely to be still in a buffer when the erase's own reply is
                       // lost.
                       p.At(i, Stage::AfterSend, kOptionBitsStep, [&i] { StaleFFFF(i); });
                       p.At(i, Stage::AfterSend, kEraseStep, [&i] { i.FailNextReads(3); });
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Seeded runs of random faults. ----

TEST(RandomFaults, SeededRunsKeepThePromisesAndEndInACompleteUpdate) {
  const int runs = 300 / kSanitizerDivisor;
  int stopped = 0;
  for (int seed = 1; seed <= runs; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    // The seed alone decides a run, so a failing one can be repeated by its number. The
    // distribution's results may differ between standard libraries, though.
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    // Gives 0 to n - 1. `n` must not be 0, since n - 1 would wrap around.
    auto pick = [&random](std::size_t n) {
      return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    IntegrityProgram p;
    SimulatedInstrument& instrument = p.Attach();
    const std::size_t faults = 1 + pick(4);
    std::string armed;
    for (std::size_t n = 0; n < faults; ++n) {
      // A copy, because the block number is changed below and Steps() is shared by all tests.
      Step step = Steps()[pick(Steps().size())];
      if (step.command == CmdWriteBlock) {
        step.block = static_cast<int>(pick(kBlockCount));
      }
      if (pick(8) == 0) {
        const Stage stage = pick(2) == 0 ? Stage::BeforeSend : Stage::AfterSend;
        p.At(instrument, stage, step, [&p, &instrument] { p.Unplug(instrument); });
        armed += std::string(" unplug ") + (stage == Stage::BeforeSend ? "before " : "after ") +
                 Name(step) + ";";
        continue;
      }
      const Fault& fault = Faults()[pick(Faults().size())];
      // A pair that does not apply is dropped, not drawn again, so a run can have fewer faults
      // than `faults`, or none.
      if (Applies(fault, step)) {
        // `step` ends with this loop pass and must be copied; `fault` refers to the static table
        // and outlives the action.
        p.At(instrument, fault.stage, step,
             [&fault, &instrument, step] { fault.arm(instrument, step); });
        armed += std::string(" ") + fault.name + " at " + Name(step) + ";";
      }
    }
    SCOPED_TRACE("armed:" + armed);

    // PendingActions is not checked here: an early fault may stop the update before the step of a
    // later one.
    ASSERT_TRUE(p.PressUpdate());
    if (p.Successes() == 1) {
      continue;
    }
    ++stopped;
    // An unplug may or may not have fired, so the instrument is plugged in whatever the cause of
    // the stop.
    p.Plug(instrument);
    EXPECT_EQ(p.NewAttemptCompletes(instrument), "");
  }
  // The runs must reach the stops they are about, not only completions.
  EXPECT_GT(stopped, runs / 10);
}

}  // namespace
}  // namespace kr29::testing
