/*
 * Drives ReadMemory, WriteMemoryByte and ExchangeCommand against a simulated instrument and
 * compares the reports that reached it byte by byte. The commands build their reports in one
 * shared OutReport, so tests fill it with recognisable leftovers first and then check which bytes
 * a command replaced and which it passed on. The parameterised cases cover the sent report and the
 * pauses; the tests after them cover replies, failures, a missing device and a chain of commands.
 */
#include "device/commands.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "device/exchange.h"
#include "tests/core/device/instrument_bench.h"

namespace kr29::testing {
namespace {

// Fills D0..D15 and the block marker as an earlier command (a block) would have left them.
void LeaveEarlierData(ProgramState& S) {
  // Distinct values, 0xA0 for D0 up to 0xAF for D15, so a byte that was moved or cleared shows up
  // in ExpectCarriedOver, which computes the same pattern.
  for (std::size_t i = 0; i < 16; ++i) {
    S.OutReport[kD0 + i] = static_cast<std::uint8_t>(0xA0 + i);
  }
  S.OutReport[kBlockMarker] = 0x22;
}

// A command that sets data of its own passes the index of the first byte it left alone. Bytes 22
// and 23 were not filled beforehand and so must still be zero.
void ExpectCarriedOver(const Report& sent, std::size_t first_data_byte) {
  for (std::size_t i = first_data_byte; i < 16; ++i) {
    EXPECT_EQ(sent[kD0 + i], 0xA0 + i) << "D" << i;
  }
  EXPECT_EQ(sent[kBlockMarker], 0x22);
  EXPECT_EQ(sent[22], 0);
  EXPECT_EQ(sent[23], 0);
}

struct MemoryCase {
  const char* name;
  std::function<bool(ProgramState&)> call;
  std::array<std::uint8_t, 5> command_and_parameters;  // byte 24, then P1..P4
  // 0 for a read, which sets no data; 1 for a write, whose value goes into D0.
  std::size_t first_carried_data_byte;
  std::vector<int> pauses;
};

class MemoryCommandTest : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MemoryCommandTest, PutsItsParametersOnTheWireAndKeepsTheRest) {
  const MemoryCase& c = GetParam();
  InstrumentBench bench;
  LeaveEarlierData(bench.S);

  EXPECT_TRUE(c.call(bench.S));

  const auto sends = bench.Sends();
  ASSERT_EQ(sends.size(), 1u);
  const Report& sent = sends[0].Bytes;
  EXPECT_EQ(sent[0], 0);
  EXPECT_EQ(sent[kCommandByte], c.command_and_parameters[0]);
  for (std::size_t p = 1; p <= 4; ++p) {
    EXPECT_EQ(sent[p], c.command_and_parameters[p]) << "P" << p;
  }
  ExpectCarriedOver(sent, c.first_carried_data_byte);
  EXPECT_EQ(bench.Clock.Pauses, c.pauses);
  EXPECT_TRUE(bench.View.Log.empty());
}

// The address is split high byte first over P2 and P3: 0x1234 gives 0x12 and 0x34, 254 gives 0x00
// and 0xFE. P4 holds the byte count, which a single-byte write sets to 1.
const MemoryCase kMemoryCases[] = {
    {"ReadStateCell",
     [](ProgramState& S) { return ReadMemory(S, 254, 1); },
     {CmdReadMemory, 0x0A, 0x00, 0xFE, 0x01},
     0,
     {}},
    {"ReadCell252",
     [](ProgramState& S) { return ReadMemory(S, 252, 2); },
     {CmdReadMemory, 0x0A, 0x00, 0xFC, 0x02},
     0,
     {}},
    {"ReadHighAddress",
     [](ProgramState& S) { return ReadMemory(S, 0x1234, 3); },
     {CmdReadMemory, 0x0A, 0x12, 0x34, 0x03},
     0,
     {}},
    {"WriteStateCell",
     [](ProgramState& S) { return WriteMemoryByte(S, 254, 0x88); },
     {CmdWriteMemory, 0x0A, 0x00, 0xFE, 0x01},
     1,
     {5}},
};

INSTANTIATE_TEST_SUITE_P(Cases, MemoryCommandTest, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MemoryCommandTest, ReadGivesTheCellInR1AndWriteStoresIt) {
  InstrumentBench bench;
  bench.Instrument.SetMemory(252, 0x5A);
  bench.Instrument.SetMemory(253, 0xC3);

  ASSERT_TRUE(ReadMemory(bench.S, 252, 2));
  EXPECT_EQ(bench.S.InReport[kR1], 0x5A);
  EXPECT_EQ(bench.S.InReport[kR2], 0xC3);

  ASSERT_TRUE(WriteMemoryByte(bench.S, FirmwareStateCell, 0x88));
  EXPECT_EQ(bench.Instrument.Memory(FirmwareStateCell), 0x88);
  EXPECT_EQ(bench.Sends().back().Bytes[kD0], 0x88);
}

// Four wrong echoes use up the exchange's attempts and open the message box, yet the result is
// still true, so callers must not take true as proof that the byte was stored. The 5 ms pause
// follows regardless.
TEST(MemoryCommandTest, WriteIsTrueAfterItsPauseEvenWhenTheExchangeGaveUp) {
  InstrumentBench bench;
  bench.Instrument.WrongEcho(4);

  EXPECT_TRUE(WriteMemoryByte(bench.S, FirmwareStateCell, 1));

  ASSERT_EQ(bench.View.MessageBoxes.size(), 1u);
  EXPECT_EQ(bench.View.MessageBoxes[0].text, u"Ошибка записи");
  EXPECT_EQ(bench.Clock.Pauses, (std::vector<int>{5}));
}

TEST(MemoryCommandTest, ReadIsFalseWhenTheExchangeFails) {
  InstrumentBench bench;
  bench.Instrument.FailNextReads(3);
  EXPECT_FALSE(ReadMemory(bench.S, 254, 1));
  EXPECT_EQ(bench.View.Log, (std::vector<Text>{u"Сбой чтения", u"Ошибка протокола 71"}));
}

// ExchangeCommand throws without a device; these two turn that state into a plain false, before
// any pause.
TEST(MemoryCommandTest, WithoutDeviceBothAreFalseSilentAndUnpaused) {
  InstrumentBench bench;
  bench.S.CurrentDevice = nullptr;

  EXPECT_FALSE(ReadMemory(bench.S, 254, 1));
  EXPECT_FALSE(WriteMemoryByte(bench.S, 254, 0x88));

  EXPECT_TRUE(bench.View.Log.empty());
  EXPECT_TRUE(bench.View.MessageBoxes.empty());
  EXPECT_TRUE(bench.Clock.Pauses.empty());
  EXPECT_TRUE(bench.Instrument.Trace().empty());
}

// The order of one full poll tick: each command sets only its own bytes and inherits the rest.
TEST(CommandSequenceTest, ParameterBytesCarryOverFromCommandToCommand) {
  InstrumentBench bench;
  LeaveEarlierData(bench.S);
  ProgramState& S = bench.S;

  ASSERT_TRUE(ReadMemory(S, FirmwareStateCell, 1));
  ASSERT_TRUE(ExchangeCommand(S, CmdReadBattery, 0));
  S.OutReport[kP1] = 0x82;
  ASSERT_TRUE(ExchangeCommand(S, CmdWriteNumber, 0));
  ASSERT_TRUE(ExchangeCommand(S, CmdReadSerialNumber, 0));
  S.OutReport[kP1] = S.OutReport[kP2] = S.OutReport[kP3] = 0xFF;
  ASSERT_TRUE(ExchangeCommand(S, CmdReadVersion, 0));
  ASSERT_TRUE(ReadMemory(S, 252, 2));
  S.OutReport[kP1] = 0x0C;
  S.OutReport[kP2] = 0x34;
  ASSERT_TRUE(ExchangeCommand(S, CmdEraseFlash, 0));

  // The erase sets P1 and P2 only, so its P3 and P4, 0xFC and 0x02, are still those of the memory
  // read before it. Likewise the 0x82 set for CmdWriteNumber goes out again with
  // CmdReadSerialNumber.
  const std::vector<std::array<std::uint8_t, 5>> expected = {
      {CmdReadMemory, 0x0A, 0x00, 0xFE, 0x01},  {CmdReadBattery, 0x0A, 0x00, 0xFE, 0x01},
      {CmdWriteNumber, 0x82, 0x00, 0xFE, 0x01}, {CmdReadSerialNumber, 0x82, 0x00, 0xFE, 0x01},
      {CmdReadVersion, 0xFF, 0xFF, 0xFF, 0x01}, {CmdReadMemory, 0x0A, 0x00, 0xFC, 0x02},
      {CmdEraseFlash, 0x0C, 0x34, 0xFC, 0x02},
  };
  const auto sends = bench.Sends();
  ASSERT_EQ(sends.size(), expected.size());
  for (std::size_t n = 0; n < sends.size(); ++n) {
    SCOPED_TRACE(n);
    const Report& sent = sends[n].Bytes;
    EXPECT_EQ(sent[kCommandByte], expected[n][0]);
    for (std::size_t p = 1; p <= 4; ++p) {
      EXPECT_EQ(sent[p], expected[n][p]) << "P" << p;
    }
    ExpectCarriedOver(sent, 0);
  }
}

}  // namespace
}  // namespace kr29::testing
