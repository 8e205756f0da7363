// An instrument this program erased and did not finish, plugged in again in the same run or a
// later one: it is marked as under way when the poll reads it, the window asks for its firmware
// until an update of it completes, and a press completes. And the instruments that the
// journal's word must not have marked: a healthy one is never written because of a record.

#include <algorithm>
#include <string>

#include "image/firmware_image.h"
#include "state/update_session.h"
#include "tests/core/journal/journal_lines.h"
#include "tests/integrity/integrity_program.h"

namespace kr29::testing {
namespace {

using Stage = WholeProgram::Stage;

const Text kReload = u"Перезагрузите прошивку F1.10";
const Text kHealthy = u"Текущая версия прошивки F1.10";
// The simulated instrument's, as "Серийный номер" shows it.
constexpr char kSerial[] = "123456789ABC1032547698BA";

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

// Another copy completed the instrument after this run's update of it stopped: its record is
// newer than what this run knows.
TEST(ReturningInstrument, CompletedByAnotherCopySinceItIsLeftAlone) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  PullOutAfterTheErase(p, instrument);
  p.JournalFile.Text += JournalLine(Open("77-1", kSerial));
  p.JournalFile.Text += JournalLine(Closed("77-1", kSerial, UpdateSucceeded));
  instrument.SetFlash({FirmwareImage.begin(), FirmwareImage.end()});

  const std::size_t marks = UpdatingMarks(p, instrument);
  p.Plug(instrument);
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));
  p.RunUntil([] { return false; }, 1'100'000);
  EXPECT_EQ(UpdatingMarks(p, instrument), marks);
  EXPECT_EQ(instrument.Memory(FirmwareStateCell), 1);
  EXPECT_TRUE(p.S.ErasedInstruments.empty());
}

// An instrument that says complete, plugged into a new run whose journal holds `latest` of
// it (or of another): what the poll writes, shows and logs.
TEST(ReturningInstrument, TheJournalsWordIsWeighedBeforeAnythingIsWritten) {
  const auto stopped = [](const char* serial) {
    JournalRecord r = Closed("7-1", serial, UpdateEraseFailed);
    r.Blocks = 0;
    return r;
  };
  JournalRecord marked = stopped(kSerial);
  marked.Result = ToUtf8(InstrumentLost(ProgramState{}));
  marked.Marked = "2026-12-21T10:00:02+03:00";
  JournalRecord elsewhere = stopped(kSerial);
  elsewhere.Host = "office-pc";
  JournalRecord days_ago = stopped(kSerial);
  days_ago.Started = "2026-12-19T10:00:00+03:00";
  const std::string older_version = "7-1,2026-12-21T10:00:00+03:00,2026-12-21T10:00:09+03:00," +
                                    std::string(kSerial) + ",F1.10,complete,F1.23," +
                                    std::string(64, 'a') + ",0," + ToUtf8(UpdateEraseFailed) +
                                    ",0.1.0\n";
  enum Outcome { Healthy, Asked, Marked };
  const struct {
    const char* name;
    std::string journal;
    Outcome outcome;
  } cases[] = {
      {"an erase that failed here an hour ago", Journal({stopped(kSerial)}), Marked},
      {"a record of another instrument", Journal({stopped("123456789ABC1032547698BB")}), Healthy},
      {"a completed update after the stopped one",
       Journal({stopped(kSerial), Closed("8-1", kSerial, UpdateSucceeded)}), Healthy},
      {"stopped after its mark was confirmed", Journal({marked}), Healthy},
      {"left open: killed before the erase, or its close lost", Journal({Open("7-1", kSerial)}),
       Asked},
      {"a journal brought from another computer", Journal({elsewhere}), Asked},
      {"written by an older version", std::string(JournalHeader) + older_version, Asked},
      {"two days old", Journal({days_ago}), Asked},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IntegrityProgram p;
    p.JournalFile.Text = c.journal;
    p.JournalFile.Seconds = 3600;
    SimulatedInstrument& instrument = p.NewInstrument("instrument");
    if (c.outcome == Marked) {
      p.Invariants.ErasedEarlier(instrument);
    }
    p.Plug(instrument);
    ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));
    p.RunUntil([] { return false; }, 1'100'000);

    EXPECT_EQ(UpdatingMarks(p, instrument), c.outcome == Marked ? 1u : 0u);
    EXPECT_EQ(p.View.Status, c.outcome == Healthy ? kHealthy : kReload);
    const auto told = std::count_if(p.View.Log.begin(), p.View.Log.end(), [](const Text& line) {
      return line.starts_with(u"Прибор не помечен: по журналу его обновление ");
    });
    EXPECT_EQ(told, c.outcome == Asked ? 1 : 0);
    if (c.outcome != Healthy) {
      EXPECT_EQ(p.NewAttemptCompletes(instrument), "");
      p.RunUntil([] { return false; }, 1'100'000);
      EXPECT_EQ(p.View.Status, u"Текущая версия прошивки F1.23");
    }
  }
}

}  // namespace
}  // namespace kr29::testing
