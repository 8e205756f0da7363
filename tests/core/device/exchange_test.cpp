/*
 * Pins down the retry rules of ExchangeCommand: a table scripts how the simulated instrument
 * misbehaves and states how many sends and reads follow, which pauses, log lines and message box
 * appear, and what is returned. As the table shows, a failed send is repeated once after 10 ms, a
 * busy or failed read is repeated until three have been made, and with verify flag 1 a wrong echo
 * leads to a resend within four attempts. The separate tests look at what unusual endings leave in
 * the shared OutReport and InReport.
 */
#include "device/exchange.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

#include "device/commands.h"
#include "tests/core/device/instrument_bench.h"

namespace kr29::testing {
namespace {

using Style = SimulatedInstrument::StatusStyle;

// How the instrument misbehaves in one case.
struct Script {
  // The defaults describe an instrument without faults, so a case names just the fields it
  // changes.
  Style style = Style::Zero;
  int busy = 0;
  int failed_reads = 0;
  int failed_sends = 0;
  int wrong_echoes = 0;
  // Negative leaves the reply at its normal length, since zero is itself a possible length.
  int short_reply = -1;
};

struct Outcome {
  std::size_t sends;
  std::size_t reads;
  std::vector<int> pauses;
  std::vector<Text> log;
  bool box;
  bool result;
  // Left empty where a case does not compare it.
  std::optional<std::uint8_t> status_after;  // InReport byte 24 once the call returned
};

// Worked example, Busy2ThenCommandCode: two busy replies and one whose status is the command code
// cost 10 ms each and count together, so the third ends the exchange with a log line naming
// command 45, which is CmdReadBattery (0x2D) in decimal.
struct ExchangeCase {
  const char* name;
  Script script;
  std::uint8_t command;
  // 1 turns the echo comparison on; 0 and 2 leave it off.
  std::uint8_t verify;
  Outcome expected;
};

const Text kReadFault = u"Сбой чтения";
const Text kWriteFault = u"Сбой записи";
const Text kRewrite = u"Повтор записи";
// The lines of n failed verifications.
std::vector<Text> Pairs(int n) {
  // Pairs(2) gives write fault, rewrite, write fault, rewrite.
  std::vector<Text> lines;
  for (int i = 0; i < n; ++i) {
    lines.insert(lines.end(), {kWriteFault, kRewrite});
  }
  return lines;
}
constexpr auto kNone = std::nullopt;

// clang-format off
const ExchangeCase kCases[] = {
    {"Status0", {}, CmdReadBattery, 0, {1, 1, {}, {}, false, true, 0}},
    {"Status1", {.style = Style::One}, CmdReadBattery, 0, {1, 1, {}, {}, false, true, 1}},
    {"StatusIsCommandCode", {.style = Style::CommandCode}, CmdReadBattery, 0,
     {1, 1, {10}, {}, false, true, 1}},
    {"Busy2Then0", {.busy = 2}, CmdReadBattery, 0, {1, 3, {10, 10}, {}, false, true, 0}},
    {"Busy3Times", {.busy = 3}, CmdReadBattery, 0,
     {1, 3, {10, 10, 10}, {u"команда 45"}, false, false, kNone}},
    {"Busy2ThenCommandCode", {.style = Style::CommandCode, .busy = 2}, CmdReadBattery, 0,
     {1, 3, {10, 10, 10}, {u"команда 45"}, false, false, kNone}},
    {"TwoReadFailuresThenReply", {.failed_reads = 2}, CmdReadMemory, 0,
     {1, 3, {10, 10}, {kReadFault}, false, true, 0}},
    {"ThreeReadFailures", {.failed_reads = 3}, CmdReadMemory, 0,
     {1, 3, {10, 10}, {kReadFault, u"Ошибка протокола 71"}, false, false, 3}},
    {"FirstSendFails", {.failed_sends = 1}, CmdReadBattery, 0, {2, 1, {10}, {}, false, true, 0}},
    // The reads still happen, but a reply to a report that never arrived is no success.
    {"BothSendsFail", {.failed_sends = 2}, CmdReadBattery, 0,
     {2, 1, {10}, {kWriteFault}, false, false, 0}},
    // The stale reply's echo fails, so the report goes out again, as it would anyway.
    {"BothSendsFailVerified", {.failed_sends = 2}, CmdWriteMemory, 1,
     {3, 2, {10}, Pairs(1), false, true, 0}},
    // A reply that stops short of the status byte leaves the preset 2 there: busy.
    {"ShortReplyCountsAsBusy", {.short_reply = 10}, CmdReadBattery, 0,
     {1, 2, {10}, {}, false, true, 0}},
    {"EchoWrongFourTimes", {.wrong_echoes = 4}, CmdWriteMemory, 1,
     {4, 4, {}, Pairs(4), true, false, kNone}},
    {"EchoWrongOnce", {.wrong_echoes = 1}, CmdWriteMemory, 1,
     {2, 2, {}, Pairs(1), false, true, 0}},
    {"EchoWrongThreeTimesThenRight", {.wrong_echoes = 3}, CmdWriteBlock, 1,
     {4, 4, {}, Pairs(3), false, true, 0}},
    // Every reply carries the command code: the resend's own status exhausts the counter.
    {"CommandCodeStatusAndWrongEcho", {.style = Style::CommandCode, .wrong_echoes = 1},
     CmdWriteMemory, 1,
     {2, 2, {10, 10}, {kWriteFault, kRewrite, u"команда 63"}, false, false, kNone}},
    // A busy reply spends one of the four attempts: the box comes after three mismatches.
    {"BusyThenWrongEchoThreeTimes", {.busy = 1, .wrong_echoes = 3}, CmdWriteMemory, 1,
     {3, 4, {10}, Pairs(3), true, false, kNone}},
    {"VerifyFlag2MeansNoVerification", {.wrong_echoes = 4}, CmdWriteMemory, 2,
     {1, 1, {}, {}, false, true, 0}},
};
// clang-format on

void Apply(const Script& script, SimulatedInstrument& sim) {
  // These faults are used up by the transfers that follow, so the script has to be applied before
  // the exchange under test and after any setup traffic.
  sim.SetStatusStyle(script.style);
  sim.AnswerBusy(script.busy);
  sim.FailNextReads(script.failed_reads);
  sim.FailNextSends(script.failed_sends);
  sim.WrongEcho(script.wrong_echoes);
  if (script.short_reply >= 0) {
    sim.ShortReply(script.short_reply);
  }
}

class ExchangeCommandTest : public ::testing::TestWithParam<ExchangeCase> {};

TEST_P(ExchangeCommandTest, SendsReadsPausesAndReportsAsTheRetryRulesSay) {
  const ExchangeCase& c = GetParam();
  const Outcome& expected = c.expected;
  InstrumentBench bench;
  Apply(c.script, bench.Instrument);
  // Data a verified command must see echoed.
  for (std::size_t i = 0; i < 16; ++i) {
    // 0x30 to 0x3F, so a zeroed buffer cannot pass for an echo.
    bench.S.OutReport[kD0 + i] = static_cast<std::uint8_t>(0x30 + i);
  }

  const bool result = ExchangeCommand(bench.S, c.command, c.verify);

  EXPECT_EQ(result, expected.result);
  EXPECT_EQ(bench.Sends().size(), expected.sends);
  EXPECT_EQ(bench.Reads().size(), expected.reads);
  EXPECT_EQ(bench.Clock.Pauses, expected.pauses);
  EXPECT_EQ(bench.View.Log, expected.log);
  // Has to be an ASSERT, because the checks below index MessageBoxes[0].
  ASSERT_EQ(bench.View.MessageBoxes.size(), expected.box ? 1u : 0u);
  if (expected.box) {
    EXPECT_EQ(bench.View.MessageBoxes[0].text, u"Ошибка записи");
    EXPECT_EQ(bench.View.MessageBoxes[0].title, u"");
    EXPECT_EQ(bench.View.MessageBoxes[0].icon, MessageIcon::None);
  }
  if (expected.status_after) {
    EXPECT_EQ(bench.S.InReport[kStatusByte], *expected.status_after);
  }
  // Covers the resends too: a retry must carry the same command and a zero in byte 0.
  for (const TransferRecord& sent : bench.Sends()) {
    EXPECT_EQ(sent.Bytes[0], 0);
    EXPECT_EQ(sent.Bytes[kCommandByte], c.command);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExchangeCommandTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The report is stamped before the missing device is noticed: byte 0 goes from 0x55 to 0 and the
// command byte is set, although the call then throws.
TEST(ExchangeCommandTest, WithoutDeviceThrowsAfterStampingTheReportAndLogsNothing) {
  InstrumentBench bench;
  bench.S.CurrentDevice = nullptr;
  bench.S.OutReport[0] = 0x55;

  EXPECT_THROW(ExchangeCommand(bench.S, CmdWriteMemory, 1), NoCurrentDeviceError);

  EXPECT_EQ(bench.S.OutReport[0], 0);
  EXPECT_EQ(bench.S.OutReport[kCommandByte], CmdWriteMemory);
  EXPECT_TRUE(bench.Instrument.Trace().empty());
  EXPECT_TRUE(bench.View.Log.empty());
  EXPECT_TRUE(bench.View.MessageBoxes.empty());
  EXPECT_TRUE(bench.Clock.Pauses.empty());
}

// Follows the status preset through three reads. The first fails and leaves 2, the second succeeds
// but stops before the status byte and leaves its preset 4, which counts as busy, and the third
// delivers 0. The failed and the busy read cost 10 ms each.
TEST(ExchangeCommandTest, ReadPresetsShowInWhatAFailedOrShortReadLeaves) {
  InstrumentBench bench;
  bench.Instrument.FailNextReads(1);
  bench.Instrument.ShortReply(10);  // second read: reaches byte 9 only

  EXPECT_TRUE(ExchangeCommand(bench.S, CmdReadBattery, 0));

  const auto reads = bench.Reads();
  ASSERT_EQ(reads.size(), 3u);
  EXPECT_EQ(reads[0].Bytes[kStatusByte], 2);
  EXPECT_FALSE(reads[0].Ok);
  EXPECT_EQ(reads[1].Bytes[kStatusByte], 4);  // preset of the second read, seen as busy
  EXPECT_TRUE(reads[1].Ok);
  EXPECT_EQ(reads[2].Bytes[kStatusByte], 0);
  EXPECT_EQ(bench.Clock.Pauses, (std::vector<int>{10, 10}));
}

TEST(ExchangeCommandTest, KeepsNothingReadAfterAPassWhoseSendsBothFailed) {
  InstrumentBench bench;
  // The instrument still holds its reply to an earlier command.
  ASSERT_TRUE(ExchangeCommand(bench.S, CmdReadVersion, 0));
  bench.S.InReport.fill(0xA5);
  bench.Instrument.FailNextSends(2);

  EXPECT_FALSE(ExchangeCommand(bench.S, CmdEraseFlash, 0));

  // One read belongs to the setup exchange, the other to the failed one. The latter succeeds, but
  // with the reply to CmdReadVersion, which must not reach InReport.
  ASSERT_EQ(bench.Reads().size(), 2u);
  EXPECT_TRUE(bench.Reads()[1].Ok);
  // The loop stops before the status byte, which may change even though the reply is dropped.
  for (std::size_t i = 1; i < kStatusByte; ++i) {
    EXPECT_EQ(bench.S.InReport[i], 0xA5) << "byte " << i;
  }
}

// Both buffers are shared with whatever runs while the box is open, so ExchangeCommand may not
// write to either once it has opened the box; values stored meanwhile must survive its return.
TEST(ExchangeCommandTest, TouchesNeitherReportAfterTheMessageBox) {
  InstrumentBench bench;
  bench.Instrument.WrongEcho(4);
  bench.View.WhileMessageBoxOpen = [&](std::size_t) {
    // Another handler running inside the box's loop reuses both buffers.
    bench.S.OutReport[kCommandByte] = 0xAA;
    bench.S.InReport[kStatusByte] = 0xBB;
  };

  EXPECT_FALSE(ExchangeCommand(bench.S, CmdWriteMemory, 1));

  EXPECT_EQ(bench.S.OutReport[kCommandByte], 0xAA);
  EXPECT_EQ(bench.S.InReport[kStatusByte], 0xBB);
}

}  // namespace
}  // namespace kr29::testing
