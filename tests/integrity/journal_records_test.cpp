// What the journal keeps of an update, by the way it ended, on the whole program. (Every
// case of the campaign also checks at rest that each record is closed and agrees with the log.)

#include <gmock/gmock.h>

#include <algorithm>
#include <string>

#include "journal/journal_format.h"
#include "state/update_session.h"
#include "tests/integrity/integrity_program.h"
#include "window/window_handlers.h"

namespace kr29::testing {
namespace {

using Stage = WholeProgram::Stage;

TEST(JournalRecords, ACompletedUpdate) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  ASSERT_TRUE(p.PressUpdate());
  ASSERT_EQ(p.Successes(), 1);

  const std::vector<JournalRecord> records = p.JournalRecords();
  ASSERT_EQ(records.size(), 1u);
  const JournalRecord& r = records[0];
  EXPECT_EQ(r.Serial, "123456789ABC1032547698BA");  // as "Серийный номер" shows it
  EXPECT_EQ(r.FirmwareBefore, "F1.10");
  EXPECT_EQ(r.StateBefore, "complete");
  EXPECT_EQ(r.ImageVersion, "F1.23");
  EXPECT_EQ(r.Blocks, kBlockCount);
  EXPECT_EQ(r.Result, ToUtf8(UpdateSucceeded));
  EXPECT_EQ(r.Event, EventClosed);
  EXPECT_FALSE(r.Marked.empty());
  EXPECT_EQ(r.BatteryMillivolts, std::to_string(*p.S.BatteryMillivolts));
  EXPECT_EQ(r.Detail, "");
  EXPECT_EQ(r.Host, "workshop-pc");
  EXPECT_TRUE(r.Finished());
  EXPECT_EQ(p.View.Log.back(), UpdateSucceeded);
  EXPECT_EQ(instrument.Memory(FirmwareStateCell), 1);
}

// The box first, then the line that says the update stopped, last in the log.
TEST(JournalRecords, AChecksumMismatchAtABlock) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  instrument.WrongChecksumAtBlock(1234);
  ASSERT_TRUE(p.PressUpdate());

  const std::vector<JournalRecord> records = p.JournalRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Result, ToUtf8(UpdateBlockFailed));
  EXPECT_EQ(records[0].Blocks, 1234);
  EXPECT_EQ(p.View.Log.back(), UpdateStoppedLine);
  const auto box = std::find(p.View.Calls.begin(), p.View.Calls.end(),
                             "ShowMessageBox(" + ToUtf8(UpdateBlockFailed) + ")");
  ASSERT_NE(box, p.View.Calls.end());
  EXPECT_NE(std::find(box, p.View.Calls.end(), "AppendLog(" + ToUtf8(UpdateStoppedLine) + ")"),
            p.View.Calls.end());
}

// The fault's detail is what the exchange logged on the way: the last lines of the update.
TEST(JournalRecords, AMarkThatTheInstrumentNeverConfirmed) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  p.At(instrument, Stage::BeforeSend, kUpdatingMarkStep, [&] { instrument.WrongEcho(8); });
  ASSERT_TRUE(p.PressUpdate());

  const std::vector<JournalRecord> records = p.JournalRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Result, ToUtf8(UpdateMarkFailed));
  EXPECT_EQ(records[0].Marked, "");
  EXPECT_EQ(records[0].Detail, ToUtf8(u"Повтор записи; Сбой записи; Повтор записи"));
}

TEST(JournalRecords, TheWindowClosedMidUpdate) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  p.At(instrument, Stage::BeforeSend, BlockStep(100), [&p] { FormClose(p.S); });
  ASSERT_TRUE(p.PressUpdate());

  const std::vector<JournalRecord> records = p.JournalRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Result, ToUtf8(UpdateWindowClosed));
  EXPECT_EQ(records[0].Blocks, 100);
}

}  // namespace
}  // namespace kr29::testing
