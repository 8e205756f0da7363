// What the bench writes and what it leaves alone: selection, refusals, the write queue and the
// operator's stop, in virtual time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bench/bench_report.h"
#include "device/commands.h"
#include "journal/journal_format.h"
#include "tests/core/bench/virtual_bench.h"

namespace kr29::testing {
namespace {

bool WasPressed(const SimulatedInstrument& instrument) {
  for (const TransferRecord& record : instrument.Trace()) {
    if (record.Direction == TransferRecord::Op::Set &&
        record.Bytes[kCommandByte] == CmdReadOptionBits) {
      return true;
    }
  }
  return false;
}

// A press that begins no update leaves the instrument as it was, and says why.
TEST(BenchPolicy, RefusedInstrumentsAreNeverErasedAndSayWhy) {
  struct Case {
    const char* name;
    std::function<void(SimulatedInstrument&, VirtualBench&)> setup;
    SlotResult result;
    Text text;
  };
  std::vector<std::unique_ptr<HidWriteLock>> held;
  const std::vector<Case> cases = {
      {"low battery, not asked to write anyway",
       [](SimulatedInstrument& i, VirtualBench&) { i.SetBattery(3000); }, SlotResult::LowBattery,
       u"пропущен: батарея 3171 мВ"},
      {"write bits not set", [](SimulatedInstrument& i, VirtualBench&) { i.SetOptionBits(0); },
       SlotResult::WriteBits, u"Биты записи не установлены"},
      {"held by another program",
       [&held](SimulatedInstrument&, VirtualBench& bench) {
         WriteLockError error = WriteLockError::None;
         const std::string path = bench.Backend().ListDevices().front().Path;
         held.push_back(bench.Backend().LockForWriting(path, error));
         ASSERT_NE(held.back(), nullptr);
       },
       SlotResult::Busy, u"Прибор занят другой программой"},
  };
  for (const Case& c : cases) {
    VirtualBench bench;
    SimulatedInstrument& instrument = bench.AddInstrument();
    c.setup(instrument, bench);
    ASSERT_TRUE(bench.RunUntilAllEnded()) << c.name;
    const BenchRow row = bench.RowOf("sim-1");
    EXPECT_EQ(row.Result, c.result) << c.name;
    EXPECT_EQ(row.ResultText, c.text) << c.name;
    EXPECT_EQ(instrument.Memory(FirmwareStateCell), FirmwareComplete) << c.name;
    EXPECT_TRUE(bench.Records().empty()) << c.name;
    EXPECT_EQ(Summarize(bench.Rows()).ExitCode, 1) << c.name;
    held.clear();
  }
}

TEST(BenchPolicy, AskedForLowBatteryWritesItAsTheWindowsYes) {
  BenchOptions options;
  options.Policy.LowBatteryWrite = true;
  VirtualBench bench(options);
  SimulatedInstrument& instrument = bench.AddInstrument();
  instrument.SetBattery(3000);
  ASSERT_TRUE(bench.RunUntilAllEnded());
  EXPECT_EQ(bench.RowOf("sim-1").Result, SlotResult::Ok);
  EXPECT_TRUE(instrument.UpdateCompleted());
}

TEST(BenchPolicy, OnlyTheSelectedPortsAndSerialsAreWritten) {
  BenchOptions by_port;
  by_port.Ports = {"sim-2"};
  VirtualBench ports(by_port);
  SimulatedInstrument& left = ports.AddInstrument();
  SimulatedInstrument& chosen = ports.AddInstrument();
  ASSERT_TRUE(ports.RunUntilAllEnded());
  ASSERT_EQ(ports.Rows().size(), 1u);
  EXPECT_EQ(ports.RowOf("sim-2").Result, SlotResult::Ok);
  EXPECT_TRUE(chosen.UpdateCompleted());
  // The other port is never even polled.
  EXPECT_TRUE(left.Trace().empty());

  // The serial number of the second instrument, as a poll reads it.
  Text serial;
  {
    VirtualBench probe;
    probe.AddInstrument();
    probe.AddInstrument();
    ASSERT_TRUE(probe.RunUntil([&] { return !probe.RowOf("sim-2").Serial.empty(); }));
    serial = probe.RowOf("sim-2").Serial;
  }
  BenchOptions again;
  again.Policy.Serials = {serial};
  VirtualBench selected(again);
  SimulatedInstrument& skipped = selected.AddInstrument();
  SimulatedInstrument& written = selected.AddInstrument();
  ASSERT_TRUE(selected.RunUntilAllEnded());
  EXPECT_EQ(selected.RowOf("sim-1").Result, SlotResult::NotSelected);
  EXPECT_FALSE(WasPressed(skipped));
  EXPECT_EQ(selected.RowOf("sim-2").Result, SlotResult::Ok);
  EXPECT_TRUE(written.UpdateCompleted());
  EXPECT_EQ(Summarize(selected.Rows()).Found, 1);
  EXPECT_EQ(Summarize(selected.Rows()).ExitCode, 0);
}

TEST(BenchPolicy, AtMostMaxAreWrittenAtOnceAndTheRestWaitTheirTurn) {
  BenchOptions options;
  options.MaxWriting = 2;
  VirtualBench bench(options);
  for (int i = 0; i < 5; ++i) {
    bench.AddInstrument();
  }
  int most_writing = 0;
  bool queued_seen = false;
  // Three rounds of writes, one after another.
  ASSERT_TRUE(bench.RunUntil(
      [&] {
        int writing = 0;
        for (const BenchRow& row : bench.Rows()) {
          writing += row.Writing ? 1 : 0;
          queued_seen = queued_seen || row.Queued;
        }
        most_writing = std::max(most_writing, writing);
        return bench.Supervisor().AllEnded();
      },
      300'000'000));
  EXPECT_EQ(most_writing, 2);
  EXPECT_TRUE(queued_seen);
  for (const BenchRow& row : bench.Rows()) {
    EXPECT_EQ(row.Result, SlotResult::Ok) << row.Port;
  }
}

// With --skip-current an instrument that has the image already is left alone and counts as
// written; one that says it has it but was left erased here is written all the same.
TEST(BenchPolicy, SkipCurrentLeavesAnInstrumentThatHasTheImageAlone) {
  BenchOptions options;
  options.Policy.SkipCurrent = true;
  VirtualBench bench(options);
  SimulatedInstrument& current = bench.AddInstrument();
  current.SetVersion("F1.23");
  SimulatedInstrument& older = bench.AddInstrument();
  SimulatedInstrument& erased_here = bench.AddInstrument();
  erased_here.SetVersion("F1.23");
  bench.ErasedEarlier(erased_here, u"123456789ABCDEF001234530");
  ASSERT_TRUE(bench.RunUntilAllEnded());
  EXPECT_EQ(bench.RowOf("sim-3").Serial, u"123456789ABCDEF001234530");
  EXPECT_EQ(bench.RowOf("sim-3").Result, SlotResult::Ok);
  EXPECT_TRUE(WasPressed(erased_here));
  EXPECT_EQ(bench.RowOf("sim-1").Result, SlotResult::Current);
  EXPECT_EQ(bench.RowOf("sim-1").ResultText, u"уже F1.23");
  EXPECT_FALSE(WasPressed(current));
  EXPECT_EQ(bench.RowOf("sim-2").Result, SlotResult::Ok);
  EXPECT_TRUE(older.UpdateCompleted());
  EXPECT_EQ(Summarize(bench.Rows()).ExitCode, 0);
}

// Once the first instrument in a port has ended, the next one put there is written only by a
// station (--watch); a one-shot run is over.
TEST(BenchPolicy, AStationWritesTheNextInstrumentInAPortAndAOneShotRunDoesNot) {
  for (const bool watch : {true, false}) {
    BenchOptions options;
    options.Policy.Watch = watch;
    VirtualBench bench(options);
    SimulatedInstrument& first = bench.AddInstrument();
    ASSERT_TRUE(bench.RunUntilAllEnded()) << watch;
    bench.Unplug(first);
    SimulatedInstrument& next = bench.AddInstrument("sim-1");
    bench.RunUntil([&] { return next.UpdateCompleted() && bench.RowOf("sim-1").Result; },
                   100'000'000);
    EXPECT_EQ(next.UpdateCompleted(), watch);
    ASSERT_EQ(bench.Rows().size(), 1u);
    EXPECT_EQ(bench.RowOf("sim-1").Result, SlotResult::Ok) << watch;
    EXPECT_EQ(bench.Records().size(), watch ? 2u : 1u);
  }
}

// One shot: what is there at the first pass is written at once, what comes within the wait is
// written too, and what comes later is never even opened.
TEST(BenchPolicy, AOneShotRunTakesWhatComesWithinTheWaitAndNothingLater) {
  BenchOptions options;
  options.WaitMicroseconds = 3'000'000;
  VirtualBench bench(options);
  bench.AddInstrument();
  ASSERT_TRUE(bench.RunUntil([&] { return bench.RowOf("sim-1").Writing; }, 2'000'000));
  bench.RunUntil([] { return false; }, 2'500'000 - bench.NowUs());
  SimulatedInstrument& within = bench.AddInstrument();
  bench.RunUntil([] { return false; }, 1'000'000);
  EXPECT_FALSE(bench.Supervisor().TakesNewInstruments());
  SimulatedInstrument& late = bench.AddInstrument();
  ASSERT_TRUE(bench.RunUntil([&] { return bench.Supervisor().OneShotOver(); }));

  ASSERT_EQ(bench.Rows().size(), 2u);
  EXPECT_EQ(bench.RowOf("sim-1").Result, SlotResult::Ok);
  EXPECT_EQ(bench.RowOf("sim-2").Result, SlotResult::Ok);
  EXPECT_TRUE(within.UpdateCompleted());
  EXPECT_TRUE(late.Trace().empty());
}

// The wait ends once nothing more can be taken: every port asked for has its instrument. A
// run whose instruments all end early is over then, and not before the wait otherwise.
TEST(BenchPolicy, TheWaitEndsEarlyOnceEveryPortAskedForIsTaken) {
  struct Case {
    const char* name;
    std::vector<std::string> ports;
    std::int64_t wait_us;
    bool over_early;
  };
  const std::vector<Case> cases = {
      {"every port asked for is there", {"sim-1", "sim-2"}, 3'000'000, true},
      {"one port asked for is not", {"sim-1", "sim-3"}, 3'000'000, false},
      {"no port asked for", {}, 3'000'000, false},
      {"no wait", {}, 0, true},
  };
  for (const Case& c : cases) {
    BenchOptions options;
    options.Ports = c.ports;
    options.WaitMicroseconds = c.wait_us;
    options.Policy.SkipCurrent = true;  // each ends at its first poll
    VirtualBench bench(options);
    bench.AddInstrument().SetVersion("F1.23");
    bench.AddInstrument().SetVersion("F1.23");
    EXPECT_EQ(bench.RunUntil([&] { return bench.Supervisor().OneShotOver(); }, 2'500'000),
              c.over_early)
        << c.name;
    EXPECT_TRUE(bench.RunUntil([&] { return bench.Supervisor().OneShotOver(); })) << c.name;
    EXPECT_EQ(bench.RowOf("sim-1").Result, SlotResult::Current) << c.name;
  }
}

// The operator's stop ends every running write at once: each instrument keeps its 0x88 mark,
// each record is closed with the stop's own word.
TEST(BenchPolicy, TheOperatorsStopEndsEveryWriteLeavingItMarkedUnderWay) {
  VirtualBench bench;
  std::vector<SimulatedInstrument*> instruments;
  for (int i = 0; i < 3; ++i) {
    instruments.push_back(&bench.AddInstrument());
  }
  ASSERT_TRUE(bench.RunUntil([&] {
    const auto rows = bench.Rows();
    return rows.size() == 3 && std::all_of(rows.begin(), rows.end(),
                                           [](const BenchRow& row) { return row.Blocks >= 100; });
  }));
  bench.Supervisor().StopAll(UpdateStoppedByOperator);
  ASSERT_TRUE(bench.RunUntilAllEnded());
  for (const BenchRow& row : bench.Rows()) {
    EXPECT_EQ(row.Result, SlotResult::Interrupted) << row.Port;
    EXPECT_EQ(row.ResultText, u"Остановлено оператором") << row.Port;
  }
  for (SimulatedInstrument* instrument : instruments) {
    EXPECT_EQ(instrument->Memory(FirmwareStateCell), FirmwareUpdating);
  }
  const std::vector<JournalRecord> records = bench.Records();
  ASSERT_EQ(records.size(), 3u);
  for (const JournalRecord& record : records) {
    EXPECT_TRUE(record.Finished());
    EXPECT_EQ(record.Result, "Остановлено оператором");
  }
}

// A stop that comes before an instrument's erase (one waiting for its place) leaves it as it
// was, and it ends all the same: not written, and counted so.
TEST(BenchPolicy, TheOperatorsStopBeforeAnEraseEndsThatInstrumentUntouched) {
  BenchOptions options;
  options.MaxWriting = 1;
  VirtualBench bench(options);
  SimulatedInstrument& first = bench.AddInstrument();
  SimulatedInstrument& second = bench.AddInstrument();
  std::string queued;
  ASSERT_TRUE(bench.RunUntil([&] {
    for (const BenchRow& row : bench.Rows()) {
      queued = row.Queued ? row.Port : queued;
    }
    return !queued.empty();
  }));
  bench.Supervisor().StopAll(UpdateStoppedByOperator);
  ASSERT_TRUE(bench.RunUntilAllEnded());
  EXPECT_EQ(bench.RowOf(queued).Result, SlotResult::StoppedBeforeErase);
  EXPECT_EQ(bench.RowOf(queued).ResultText, u"Остановлено оператором");
  EXPECT_EQ(ErasesOf(queued == "sim-1" ? first : second), 0u);
  const BenchSummary summary = Summarize(bench.Rows());
  EXPECT_EQ(summary.Found, 2);
  EXPECT_EQ(summary.Ok + summary.Failed + summary.Skipped, summary.Found);
  EXPECT_EQ(summary.ExitCode, 1);
  EXPECT_EQ(bench.Records().size(), 1u);
}

// A stopped update is tried again, a new erase each time, only while the instrument it erased
// stays in the port.
TEST(BenchPolicy, AStoppedUpdateIsTriedAgainOnTheInstrumentItErasedOnly) {
  struct Case {
    const char* name;
    int retries;
    std::function<void(VirtualBench&, SimulatedInstrument&)> fault;
    SlotResult result;
    std::size_t erases;
    std::vector<std::string> records;
  };
  const std::vector<Case> cases = {
      {"no retries",
       0,
       [](VirtualBench&, SimulatedInstrument& i) { i.WrongChecksumAtBlock(10); },
       SlotResult::BlockFailed,
       1,
       {"Сбой записи 1 "}},
      {"one retry after a wrong checksum",
       1,
       [](VirtualBench&, SimulatedInstrument& i) { i.WrongChecksumAtBlock(10); },
       SlotResult::Ok,
       2,
       {"Сбой записи 1 ", "Прошивка успешно"}},
      {"unplugged: gone, never tried again",
       2,
       [](VirtualBench&, SimulatedInstrument& i) { i.UnplugAtBlock(3000); },
       SlotResult::BlockFailed,
       1,
       {"Сбой записи 1 "}},
      // The retry's press is refused while the instrument sends reports: the stop before it,
      // which left the instrument erased, stays the instrument's word.
      {"an input report: the retry refused",
       1,
       [](VirtualBench& b, SimulatedInstrument& i) { b.InputReportAt(i, 100); },
       SlotResult::InputReport,
       1,
       {"Прибор прислал отчёт во время обновления"}},
  };
  for (const Case& c : cases) {
    BenchOptions options;
    options.Policy.Retries = c.retries;
    VirtualBench bench(options);
    SimulatedInstrument& instrument = bench.AddInstrument();
    c.fault(bench, instrument);
    ASSERT_TRUE(bench.RunUntilAllEnded()) << c.name;
    // Long enough for a try that should not come.
    bench.RunUntil([] { return false; }, 5'000'000);
    EXPECT_EQ(bench.RowOf("sim-1").Result, c.result) << c.name;
    EXPECT_EQ(ErasesOf(instrument), c.erases) << c.name;
    std::vector<std::string> results;
    for (const JournalRecord& record : bench.Records()) {
      EXPECT_TRUE(record.Finished()) << c.name;
      results.push_back(record.Result);
    }
    EXPECT_THAT(results, ::testing::UnorderedElementsAreArray(c.records)) << c.name;
  }
}

// One shot: an instrument unplugged mid-write with tries left is taken again in the port it
// comes back on, within the wait after its stop, and counts once, by that try. A stranger in a
// late port is polled and left alone; one that comes back too late, or with no try left, is
// never written again.
TEST(BenchPolicy, AOneShotRunWritesAnUnpluggedInstrumentAgainInTheNextPortItComesTo) {
  struct Case {
    const char* name;
    int retries;
    int unplugged_at_block;
    std::int64_t back_after_us;  // after its stop
    bool stranger_instead;       // another instrument comes into the new port
    bool written_again;
  };
  const std::vector<Case> cases = {
      {"a try left, back within the wait", 1, 3000, 1'000'000, false, true},
      {"no try left", 0, 3000, 1'000'000, false, false},
      // Still within the wait for instruments after the first pass.
      {"no try left, unplugged at once, back at once", 0, 0, 100'000, false, false},
      {"a try left, unplugged at once, back at once", 1, 0, 100'000, false, true},
      {"a try left, back after the wait", 1, 3000, 4'000'000, false, false},
      {"a stranger comes instead", 1, 3000, 1'000'000, true, false},
  };
  for (const Case& c : cases) {
    BenchOptions options;
    options.Policy.Retries = c.retries;
    options.WaitMicroseconds = 3'000'000;
    VirtualBench bench(options);
    bench.AddInstrument();
    SimulatedInstrument& moved = bench.AddInstrument();
    moved.UnplugAtBlock(c.unplugged_at_block);
    ASSERT_TRUE(bench.RunUntil([&] { return bench.RowOf("sim-2").Result.has_value(); })) << c.name;
    bench.RunUntil([] { return false; }, c.back_after_us);
    SimulatedInstrument* stranger = nullptr;
    if (c.stranger_instead) {
      stranger = &bench.AddInstrument("sim-9");
    } else {
      bench.Replug(moved, "sim-9");
    }
    ASSERT_TRUE(bench.RunUntil([&] { return bench.Supervisor().OneShotOver(); })) << c.name;

    EXPECT_EQ(bench.RowOf("sim-2").Result, SlotResult::BlockFailed) << c.name;
    EXPECT_EQ(moved.UpdateCompleted(), c.written_again) << c.name;
    EXPECT_EQ(ErasesOf(moved), c.written_again ? 2u : 1u) << c.name;
    const BenchSummary summary = Summarize(bench.Rows());
    EXPECT_EQ(summary.Found, 2) << c.name;
    EXPECT_EQ(summary.Ok, c.written_again ? 2 : 1) << c.name;
    EXPECT_EQ(summary.ExitCode, c.written_again ? 0 : 1) << c.name;
    if (stranger != nullptr) {
      EXPECT_EQ(bench.RowOf("sim-9").Result, SlotResult::NotSelected) << c.name;
      EXPECT_FALSE(WasPressed(*stranger)) << c.name;
    }
    if (c.written_again) {
      EXPECT_EQ(bench.RowOf("sim-9").Result, SlotResult::Ok) << c.name;
      EXPECT_EQ(bench.Records().size(), 3u) << c.name;
    }
  }
}

// Listing polls each instrument and presses nothing: the one another program holds shows so.
TEST(BenchPolicy, AListingSendsOnlyThePollsCommands) {
  BenchOptions options;
  options.Policy.ListOnly = true;
  VirtualBench bench(options);
  SimulatedInstrument& free = bench.AddInstrument();
  bench.AddInstrument();
  WriteLockError error = WriteLockError::None;
  const auto held =
      bench.Backend().LockForWriting(bench.Backend().ListDevices().back().Path, error);
  ASSERT_NE(held, nullptr);
  ASSERT_TRUE(bench.RunUntil([&bench] { return !bench.RowOf("sim-1").Firmware.empty(); }));
  bench.RunUntil([] { return false; }, 5'000'000);

  EXPECT_EQ(bench.RowOf("sim-1").Firmware, u"F1.10");
  EXPECT_FALSE(bench.RowOf("sim-1").Result);
  EXPECT_EQ(bench.RowOf("sim-2").Result, SlotResult::Busy);
  // Its node is the system's, though the poll read nothing of it.
  EXPECT_EQ(bench.RowOf("sim-2").Node, bench.Backend().ListDevices().back().Path);
  EXPECT_FALSE(WasPressed(free));
  EXPECT_TRUE(bench.Records().empty());
}

}  // namespace
}  // namespace kr29::testing
