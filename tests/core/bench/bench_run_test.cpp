// The bench in virtual time: every instrument written side by side, each exactly as the window
// alone writes one, and one instrument's fault stopping that instrument only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "bench/bench_report.h"
#include "device/commands.h"
#include "device/transfer_trace.h"
#include "journal/journal_format.h"
#include "tests/core/bench/virtual_bench.h"
#include "tests/integrity/integrity_program.h"

namespace kr29::testing {
namespace {

constexpr int kLastBlock = 6655;

bool IsBlock(const TransferRecord& record) {
  return record.Direction == TransferRecord::Op::Set && record.Bytes[kCommandByte] == CmdWriteBlock;
}

bool IsCompleteMark(const TransferRecord& record) {
  return record.Direction == TransferRecord::Op::Set &&
         record.Bytes[kCommandByte] == CmdWriteMemory && record.Bytes[kP3] == FirmwareStateCell &&
         record.Bytes[kD0] == FirmwareComplete;
}

// The update's transfers, times aside: from the press's first report (the option bits) to the
// reply to the complete mark.
std::vector<std::pair<bool, Report>> UpdateTransfers(const std::vector<TransferRecord>& trace) {
  std::vector<std::pair<bool, Report>> transfers;
  bool in_update = false;
  bool marked = false;
  for (const TransferRecord& record : trace) {
    in_update = in_update || (record.Direction == TransferRecord::Op::Set &&
                              record.Bytes[kCommandByte] == CmdReadOptionBits);
    if (!in_update) {
      continue;
    }
    transfers.emplace_back(record.Direction == TransferRecord::Op::Set && record.Ok, record.Bytes);
    if (marked) {
      break;  // the mark's reply
    }
    marked = IsCompleteMark(record);
  }
  return transfers;
}

// What the window writes into one instrument alone, fault-free.
std::vector<std::pair<bool, Report>> AloneInTheWindow() {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  EXPECT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));
  p.View.ClickUpdate();
  p.RunUntilIdle();
  EXPECT_EQ(p.Successes(), 1);
  return UpdateTransfers(instrument.Trace());
}

// The shortest time from a reply to the block sent after it.
std::int64_t ShortestReplyToBlockGap(const std::vector<TransferRecord>& trace) {
  std::int64_t shortest = INT64_MAX;
  std::optional<std::int64_t> reply;
  for (const TransferRecord& record : trace) {
    if (IsBlock(record) && reply) {
      shortest = std::min(shortest, record.TimeMicroseconds - *reply);
    }
    if (record.Direction == TransferRecord::Op::Get) {
      reply = record.TimeMicroseconds;
    }
  }
  return shortest;
}

TEST(BenchRun, EightInstrumentsAtOnceAreEachWrittenAsTheWindowWritesOneAlone) {
  const auto alone = AloneInTheWindow();
  ASSERT_GT(alone.size(), 2u * 6656);

  VirtualBench bench;
  std::vector<SimulatedInstrument*> instruments;
  for (int i = 0; i < 8; ++i) {
    instruments.push_back(&bench.AddInstrument());
  }
  ASSERT_TRUE(bench.RunUntilAllEnded());

  for (SimulatedInstrument* instrument : instruments) {
    EXPECT_TRUE(instrument->UpdateCompleted());
    EXPECT_TRUE(UpdateTransfers(instrument->Trace()) == alone);
    EXPECT_GE(ShortestReplyToBlockGap(instrument->Trace()), 10'000);
  }
  for (const BenchRow& row : bench.Rows()) {
    EXPECT_EQ(row.Result, SlotResult::Ok) << row.Port;
    EXPECT_EQ(row.ResultText, u"Прошивка успешно") << row.Port;
    EXPECT_EQ(row.Blocks, 6656) << row.Port;
  }
  EXPECT_EQ(Summarize(bench.Rows()).ExitCode, 0);
  // The sleep guard held from the first erase to the last end, once.
  EXPECT_EQ(bench.Program.Began, 1);
  EXPECT_EQ(bench.Program.Ended, 1);
  EXPECT_EQ(bench.Program.LastResult, u"Прошивка успешно");

  const std::vector<JournalRecord> records = bench.Records();
  ASSERT_EQ(records.size(), 8u);
  std::set<std::string> ids;
  for (const JournalRecord& record : records) {
    EXPECT_TRUE(record.Finished());
    EXPECT_EQ(record.Result, "Прошивка успешно");
    EXPECT_EQ(record.Blocks, 6656);
    ids.insert(record.Record);
  }
  EXPECT_EQ(ids.size(), 8u);
}

TEST(BenchRun, AFaultStopsItsOwnInstrumentOnlyAndTheOthersComplete) {
  BenchOptions options;
  options.Policy.Retries = 0;  // each fault's own end shows
  VirtualBench bench(options);
  std::vector<SimulatedInstrument*> instruments;
  for (int i = 0; i < 8; ++i) {
    instruments.push_back(&bench.AddInstrument());
  }
  instruments[1]->UnplugAtBlock(3000);
  instruments[4]->WrongChecksumAtBlock(10);
  bench.InputReportAt(*instruments[6], kLastBlock);
  ASSERT_TRUE(bench.RunUntilAllEnded());

  const std::map<std::string, std::pair<SlotResult, Text>> stopped = {
      // The block's own send fails first: the window's word for it too.
      {"sim-2", {SlotResult::BlockFailed, u"Сбой записи 1 "}},
      {"sim-5", {SlotResult::BlockFailed, u"Сбой записи 1 "}},
      {"sim-7", {SlotResult::InputReport, u"Прибор прислал отчёт во время обновления"}},
  };
  for (std::size_t i = 0; i < instruments.size(); ++i) {
    const std::string port = "sim-" + std::to_string(i + 1);
    const BenchRow row = bench.RowOf(port);
    const auto fault = stopped.find(port);
    if (fault == stopped.end()) {
      EXPECT_EQ(row.Result, SlotResult::Ok) << port;
      EXPECT_TRUE(instruments[i]->UpdateCompleted()) << port;
      continue;
    }
    EXPECT_EQ(row.Result, fault->second.first) << port;
    EXPECT_EQ(row.ResultText, fault->second.second) << port;
    EXPECT_FALSE(instruments[i]->UpdateCompleted()) << port;
    EXPECT_EQ(instruments[i]->Memory(FirmwareStateCell), FirmwareUpdating) << port;
  }
  EXPECT_EQ(Summarize(bench.Rows()).ExitCode, 1);
  for (const JournalRecord& record : bench.Records()) {
    EXPECT_TRUE(record.Finished()) << record.Record;
  }

  // The unplugged one, plugged into another port, reads as unfinished there and is written
  // again.
  const Text serial = bench.RowOf("sim-2").Serial;
  bench.Replug(*instruments[1], "sim-9");
  ASSERT_TRUE(bench.RunUntilAllEnded());
  EXPECT_EQ(bench.RowOf("sim-9").Result, SlotResult::Ok);
  EXPECT_TRUE(instruments[1]->UpdateCompleted());
  EXPECT_FALSE(bench.Supervisor().Erased().contains(serial));
}

}  // namespace
}  // namespace kr29::testing
