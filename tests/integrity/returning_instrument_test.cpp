// An instrument this program erased and did not finish, plugged in again in the same run or a
// later one: it is marked as under way when the poll reads it, the window asks for its firmware
// until an update of it completes, and a press completes.

#include <algorithm>
#include <string>

#include "state/update_session.h"
#include "tests/integrity/integrity_program.h"

namespace kr29::testing {
namespace {

using Stage = WholeProgram::Stage;

const Text kReload = u"Перезагрузите прошивку F1.10";

// The instrument pulled out right after it acted on the erase, before its reply: erased, its
// state cell still 1. The program sees an erase that did not answer.
void PullOutAfterTheErase(IntegrityProgram& p, SimulatedInstrument& instrument) {
  p.At(instrument, Stage::AfterSend, kEraseStep, [&] { p.Unplug(instrument); });
  ASSERT_TRUE(p.PressUpdate());
  ASSERT_EQ(instrument.Memory(FirmwareStateCell), 1);
  const auto failed = std::find(p.View.Log.begin(), p.View.Log.end(), UpdateEraseFailed);
  ASSERT_NE(failed, p.View.Log.end());
  EXPECT_NE(std::find(failed, p.View.Log.end(), UpdateStoppedLine), p.View.Log.end());
  const std::vector<JournalRecord> records = p.JournalRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Result, ToUtf8(UpdateEraseFailed));
  EXPECT_EQ(records[0].Blocks, 0);
}

std::size_t UpdatingMarks(const WholeProgram& p, const SimulatedInstrument& instrument) {
  std::size_t marks = 0;
  for (const Report& report : p.Received(instrument, CmdWriteMemory)) {
    marks += kUpdatingMarkStep.Matches(report) ? 1 : 0;
  }
  return marks;
}

// Back in the window: marked by the poll, the reload line shown, and a press completes; from
// then on it is an instrument like any other.
void ComesBackAndIsRepaired(IntegrityProgram& p, SimulatedInstrument& instrument,
                            std::size_t marks_before) {
  p.Plug(instrument);
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));
  p.RunUntil([] { return false; }, 1'100'000);  // two more ticks: marked once only
  EXPECT_EQ(instrument.Memory(FirmwareStateCell), FirmwareUpdating);
  EXPECT_EQ(UpdatingMarks(p, instrument), marks_before + 1);
  EXPECT_EQ(p.View.Status, kReload);

  EXPECT_EQ(p.NewAttemptCompletes(instrument), "");
  const std::size_t marks = UpdatingMarks(p, instrument);
  p.RunUntil([] { return false; }, 1'100'000);
  EXPECT_EQ(p.View.Status, u"Текущая версия прошивки F1.23");
  EXPECT_EQ(UpdatingMarks(p, instrument), marks);
  EXPECT_TRUE(p.S.ErasedInstruments.empty());
}

TEST(ReturningInstrument, PluggedInAgainInTheSameRun) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  PullOutAfterTheErase(p, instrument);
  ComesBackAndIsRepaired(p, instrument, UpdatingMarks(p, instrument));
}

TEST(ReturningInstrument, PluggedInAgainInANewRunOfTheProgram) {
  std::string journal;
  std::vector<std::uint8_t> flash;
  {
    IntegrityProgram earlier;
    SimulatedInstrument& instrument = earlier.Attach();
    PullOutAfterTheErase(earlier, instrument);
    journal = earlier.JournalFile.Text;
    flash = instrument.Flash();
  }

  IntegrityProgram p;
  p.JournalFile.Text = journal;
  p.JournalFile.Seconds = 600;  // a later run, by the same process number
  p.Journal.Attach(p.S);
  SimulatedInstrument& instrument = p.NewInstrument("instrument");
  instrument.SetFlash(flash);
  p.Invariants.ErasedEarlier(instrument);
  ComesBackAndIsRepaired(p, instrument, 0);
  EXPECT_EQ(p.JournalRecords().size(), 2u);
}

TEST(ReturningInstrument, RefusingTheMarkItIsStillAskedToBeWrittenAgain) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  PullOutAfterTheErase(p, instrument);
  // Every 0x88 mark from now on is lost on its way, resend included.
  p.OnEveryTransfer = [](SimulatedInstrument& target, Stage stage, const Report& sent) {
    if (stage == Stage::BeforeSend && kUpdatingMarkStep.Matches(sent)) {
      target.FailNextSends(1);
    }
  };

  p.Plug(instrument);
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));
  p.RunUntil([] { return false; }, 1'100'000);
  EXPECT_EQ(instrument.Memory(FirmwareStateCell), 1);
  EXPECT_EQ(p.View.Status, kReload);

  p.OnEveryTransfer = nullptr;
  EXPECT_EQ(p.NewAttemptCompletes(instrument), "");
}

}  // namespace
}  // namespace kr29::testing
