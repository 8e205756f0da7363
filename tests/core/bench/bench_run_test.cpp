// The bench in virtual time: every instrument written side by side, each exactly as the window
// alone writes one, and one instrument's fault stopping that instrument only.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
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

// A trace file read back, line by line.
std::vector<TransferRecord> ReadTrace(const std::filesystem::path& path) {
  std::vector<TransferRecord> records;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    long long time = 0;
    char op[4] = {};
    char ok[6] = {};
    char hex[2 * kReportSize + 1] = {};
    EXPECT_EQ(std::sscanf(line.c_str(),
                          R"({"t_us":%lld,"op":"%3[a-z]","ok":%5[a-z],"bytes":"%50[0-9a-f]"})",
                          &time, op, ok, hex),
              4)
        << line;
    TransferRecord record{
        time,
        std::string(op) == "set" ? TransferRecord::Op::Set : TransferRecord::Op::Get,
        std::string(ok) == "true",
        {}};
    for (std::size_t i = 0; i < kReportSize; ++i) {
      record.Bytes[i] =
          static_cast<std::uint8_t>(std::stoi(std::string(hex + 2 * i, 2), nullptr, 16));
    }
    records.push_back(record);
  }
  return records;
}

// Each transfer's line with its time left out.
std::vector<std::string> Untimed(std::vector<TransferRecord> records) {
  std::vector<std::string> lines;
  for (TransferRecord& record : records) {
    record.TimeMicroseconds = 0;
    lines.push_back(TraceLine(record));
  }
  return lines;
}

// A folder of the test's own, emptied at its end. Named anew for each run: another build's
// tests may run the same test at once.
class TraceDir {
 public:
  explicit TraceDir(const std::string& name)
      : path_(std::filesystem::path(::testing::TempDir()) /
              (name + "-" + std::to_string(std::random_device{}()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TraceDir() { std::filesystem::remove_all(path_); }
  TraceDir(const TraceDir&) = delete;
  TraceDir& operator=(const TraceDir&) = delete;

  std::string Path() const { return path_.string(); }
  // The files in it, by name.
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
  }

 private:
  std::filesystem::path path_;
};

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

// Each instrument's events say its connection once, and its update's begin and end name the
// journal's record of it; a press refused before any erase ends with no record.
TEST(BenchRun, EventsSayTheConnectionOnceAndNameTheUpdatesRecord) {
  VirtualBench bench;
  bench.AddInstrument();
  bench.AddInstrument().SetBattery(3000);
  std::vector<BenchEvent> events;
  ASSERT_TRUE(bench.RunUntil([&] {
    for (BenchEvent& event : bench.Board.TakeEvents()) {
      events.push_back(std::move(event));
    }
    return bench.Supervisor().AllEnded();
  }));
  const std::vector<JournalRecord> records = bench.Records();
  ASSERT_EQ(records.size(), 1u);
  const auto of = [&events](int slot, BenchEvent::Kind kind) {
    std::vector<BenchEvent> found;
    std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                 [&](const BenchEvent& e) { return e.Slot == slot && e.Type == kind; });
    return found;
  };
  for (const int slot : {1, 2}) {
    const std::vector<BenchEvent> logs = of(slot, BenchEvent::Kind::Log);
    EXPECT_EQ(
        std::count_if(logs.begin(), logs.end(),
                      [](const BenchEvent& e) { return e.Line == u"Дравик КР-29 подключен"; }),
        1)
        << slot;
  }
  const std::vector<BenchEvent> begun = of(1, BenchEvent::Kind::Begin);
  const std::vector<BenchEvent> ended = of(1, BenchEvent::Kind::End);
  ASSERT_EQ(begun.size(), 1u);
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(begun[0].Record, records[0].Record);
  EXPECT_EQ(ended[0].Record, records[0].Record);
  const std::vector<BenchEvent> refused = of(2, BenchEvent::Kind::End);
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].Record, "");
  EXPECT_TRUE(of(2, BenchEvent::Kind::Begin).empty());
}

// Written at once, each instrument's trace file holds its own instrument's traffic and nothing
// else, and its update is the window's alone.
TEST(BenchRun, EachInstrumentsTraceFileHoldsItsOwnTrafficOnly) {
  const auto alone = AloneInTheWindow();
  const TraceDir dir("kr29_bench_traces");
  VirtualBench bench;
  bench.TraceInto(dir.Path());
  std::vector<SimulatedInstrument*> instruments;
  for (int i = 0; i < 3; ++i) {
    instruments.push_back(&bench.AddInstrument());
  }
  ASSERT_TRUE(bench.RunUntilAllEnded());

  const std::vector<std::filesystem::path> files = dir.Files();
  ASSERT_EQ(files.size(), 3u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string port = "sim-" + std::to_string(i + 1);
    const std::string name = files[i].filename().string();
    EXPECT_TRUE(name.starts_with(port + "-20261221T10") && name.ends_with(".trace")) << name;
    const std::vector<TransferRecord> traced = ReadTrace(files[i]);
    EXPECT_TRUE(Untimed(traced) == Untimed(instruments[i]->Trace())) << port;
    EXPECT_TRUE(UpdateTransfers(traced) == alone) << port;
  }
}

// A retry and a re-plug each begin a file of their own; the earlier files stay as they were,
// so that together they hold the instrument's whole traffic in order.
TEST(BenchRun, ARetryAndAReplugEachBeginANewTraceFile) {
  const TraceDir dir("kr29_bench_retraces");
  BenchOptions options;
  options.Policy.Watch = true;
  options.Policy.Retries = 1;
  VirtualBench bench(options);
  bench.TraceInto(dir.Path());
  SimulatedInstrument& instrument = bench.AddInstrument();
  instrument.WrongChecksumAtBlock(10);
  ASSERT_TRUE(bench.RunUntilAllEnded());
  ASSERT_EQ(bench.RowOf("sim-1").Result, SlotResult::Ok);
  bench.Replug(instrument, "sim-1");
  // A new round for it, to its end.
  ASSERT_TRUE(bench.RunUntil([&] { return !bench.RowOf("sim-1").Result; }));
  ASSERT_TRUE(bench.RunUntil([&] { return bench.RowOf("sim-1").Result.has_value(); }));
  EXPECT_EQ(bench.RowOf("sim-1").Result, SlotResult::Ok);

  const std::vector<std::filesystem::path> files = dir.Files();
  ASSERT_EQ(files.size(), 3u);
  std::vector<TransferRecord> together;
  for (const std::filesystem::path& file : files) {
    const std::vector<TransferRecord> traced = ReadTrace(file);
    EXPECT_EQ(ErasesOf(traced), 1u) << file;
    together.insert(together.end(), traced.begin(), traced.end());
  }
  EXPECT_TRUE(Untimed(together) == Untimed(instrument.Trace()));
}

TEST(BenchRun, AFaultStopsItsOwnInstrumentOnlyAndTheOthersComplete) {
  BenchOptions options;
  options.Policy.Retries = 0;   // each fault's own end shows
  options.Policy.Watch = true;  // a station takes the re-plugged one on its new port
  VirtualBench bench(options);
  std::vector<SimulatedInstrument*> instruments;
  for (int i = 0; i < 8; ++i) {
    instruments.push_back(&bench.AddInstrument());
  }
  instruments[1]->UnplugAtBlock(3000);
  instruments[4]->WrongChecksumAtBlock(10);
  bench.InputReportAt(*instruments[6], kLastBlock);
  ASSERT_TRUE(bench.RunUntilAllEnded());

  struct Stop {
    SlotResult result;
    Text text;
    std::int32_t blocks;  // confirmed before the fault
  };
  const std::map<std::string, Stop> stopped = {
      // The block's own send fails first: the window's word for it too.
      {"sim-2", {SlotResult::BlockFailed, u"Сбой записи 1 ", 3000}},
      {"sim-5", {SlotResult::BlockFailed, u"Сбой записи 1 ", 10}},
      // Every block confirmed, the input report before the completion mark.
      {"sim-7",
       {SlotResult::InputReport, u"Прибор прислал отчёт во время обновления", kLastBlock + 1}},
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
    EXPECT_EQ(row.Result, fault->second.result) << port;
    EXPECT_EQ(row.ResultText, fault->second.text) << port;
    // The row still names the instrument it ends and how far its write came.
    EXPECT_EQ(row.Serial.size(), 24u) << port;
    EXPECT_EQ(row.Blocks, fault->second.blocks) << port;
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
