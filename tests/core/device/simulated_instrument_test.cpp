/*
 * Pins down how the simulated instrument answers commands, keeps its flash and fails on demand.
 * Most tests fill the OutReport of an InstrumentBench's program state, send it with
 * ExchangeCommand and read the answer from InReport, so the parameters have to be set before each
 * exchange. SetBlock, Erase and VersionReply do that for the commands used most. The tests of
 * write claims, shared handles and input reports work on a SimulatedInstrument directly, without
 * the exchange. The last two look at the record of transfers itself.
 */
#include "sim/instrument/simulated_instrument.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>
#include <vector>

#include "device/commands.h"
#include "device/exchange.h"
#include "tests/core/device/instrument_bench.h"

namespace kr29::testing {
namespace {

constexpr std::uint32_t kFlashStart = InstrumentModel::kFlashStart;
constexpr std::uint32_t kFlashEnd = InstrumentModel::kFlashEnd;

// The address goes in high byte first and without its top byte: 0x08012340 becomes 01, 23, 40. The
// data pointer must have 16 readable bytes.
void SetBlock(ProgramState& S, std::uint32_t address, const std::uint8_t* data) {
  S.OutReport[kP1] = static_cast<std::uint8_t>(address >> 16);
  S.OutReport[kP2] = static_cast<std::uint8_t>(address >> 8);
  S.OutReport[kP3] = static_cast<std::uint8_t>(address);
  S.OutReport[kP4] = 0x20;
  std::copy_n(data, 16, S.OutReport.begin() + kD0);
  S.OutReport[kBlockMarker] = 0x22;
}

// True only when the exchange went through and both reply bytes are FF. A refused erase is also a
// completed exchange, so the bytes have to be looked at.
bool Erase(ProgramState& S) {
  S.OutReport[kP1] = 0x0C;
  S.OutReport[kP2] = 0x34;
  return ExchangeCommand(S, CmdEraseFlash, 0) && S.InReport[kR1] == 0xFF && S.InReport[kR2] == 0xFF;
}

// The low byte comes first: a reply of 00, 12 is the sum 0x1200.
std::uint16_t ReturnedSum(const ProgramState& S) {
  return static_cast<std::uint16_t>(S.InReport[kR1] | (S.InReport[kR2] << 8));
}

// Bytes 1 to 5 of the reply become one character each. A failed exchange is recorded but does not
// stop the test, so the text is then whatever InReport holds.
Text VersionReply(ProgramState& S) {
  S.OutReport[kP1] = S.OutReport[kP2] = S.OutReport[kP3] = 0xFF;
  EXPECT_TRUE(ExchangeCommand(S, CmdReadVersion, 0));
  return Text(S.InReport.begin() + 1, S.InReport.begin() + 6);
}

TEST(SimulatedInstrumentTest, AFullWriteLeavesTheImageInFlashAndTheNewVersion) {
  InstrumentBench bench;
  ProgramState& S = bench.S;
  std::vector<std::uint8_t> image(kFlashEnd - kFlashStart);
  for (std::size_t i = 0; i < image.size(); ++i) {
    // The first term repeats every 256 bytes; the second adds one for each 512, so byte 0 is 00
    // and byte 512 is 01. Data that landed one such stretch away would not compare equal.
    image[i] = static_cast<std::uint8_t>((i * 7 + (i >> 9)) & 0xFF);
  }
  EXPECT_EQ(VersionReply(S), u"F1.10");

  ASSERT_TRUE(Erase(S));
  WriteMemoryByte(S, FirmwareStateCell, 0x88);
  // Each pass hands SetBlock 16 bytes of the image, so the flash range must be a multiple of 16 or
  // the last pass would read beyond the vector.
  for (std::uint32_t address = kFlashStart; address < kFlashEnd; address += 16) {
    SetBlock(S, address, &image[address - kFlashStart]);
    ASSERT_TRUE(ExchangeCommand(S, CmdWriteBlock, 1)) << std::hex << address;
    // Compared with the sum of the report just sent; the first mismatch ends the test and prints
    // its address.
    ASSERT_EQ(ReturnedSum(S), InstrumentModel::BlockSum(S.OutReport)) << std::hex << address;
  }
  EXPECT_FALSE(bench.Instrument.UpdateCompleted());  // not before the state cell says so
  // This write completes the update: the same instrument that answered F1.10 above now answers
  // F1.23.
  WriteMemoryByte(S, FirmwareStateCell, 1);

  EXPECT_EQ(bench.Instrument.Flash(), image);
  EXPECT_TRUE(bench.Instrument.UpdateCompleted());
  EXPECT_EQ(VersionReply(S), u"F1.23");
  EXPECT_TRUE(bench.View.Log.empty());
}

// A refused claim is a null pointer with the reason in error: HeldElsewhere while another claim is
// alive, Failed when the instrument is unplugged.
TEST(SimulatedInstrumentTest, OneWriteClaimAtATimeAndNoneOnANodeThatWent) {
  VirtualClock clock;
  SimulatedInstrument instrument(clock);
  WriteLockError error = WriteLockError::None;
  auto claim = instrument.LockForWriting(error);
  ASSERT_NE(claim, nullptr);
  EXPECT_EQ(instrument.LockForWriting(error), nullptr);
  EXPECT_EQ(error, WriteLockError::HeldElsewhere);
  claim.reset();
  claim = instrument.LockForWriting(error);
  ASSERT_NE(claim, nullptr);

  // Unplugged, nothing can be claimed; plugged in again it is a new node, free to claim,
  // and the old claim's end does not free the new one.
  instrument.Unplug();
  EXPECT_EQ(instrument.LockForWriting(error), nullptr);
  EXPECT_EQ(error, WriteLockError::Failed);
  instrument.Replug();
  auto after_replug = instrument.LockForWriting(error);
  ASSERT_NE(after_replug, nullptr);
  // This claim dates from before the unplug. The refusal that follows shows that after_replug
  // still holds the new node.
  claim.reset();
  EXPECT_EQ(instrument.LockForWriting(error), nullptr);
  EXPECT_EQ(error, WriteLockError::HeldElsewhere);
}

TEST(SimulatedInstrumentTest, StateCellOneWithoutACompleteWriteKeepsTheOldVersion) {
  InstrumentBench bench;
  ProgramState& S = bench.S;
  const std::uint8_t zeros[16] = {};
  ASSERT_TRUE(Erase(S));
  SetBlock(S, kFlashStart, zeros);
  ASSERT_TRUE(ExchangeCommand(S, CmdWriteBlock, 1));
  // Only one block was written since the erase, so the state cell alone must not count as a
  // finished update.
  WriteMemoryByte(S, FirmwareStateCell, 1);

  EXPECT_FALSE(bench.Instrument.UpdateCompleted());
  EXPECT_EQ(VersionReply(S), u"F1.10");
}

TEST(SimulatedInstrumentTest, BlockChecksumIsLittleEndianOverParametersAndData) {
  InstrumentBench bench;
  ProgramState& S = bench.S;
  const std::uint8_t zeros[16] = {};
  std::uint8_t ones[16];
  std::fill(std::begin(ones), std::end(ones), 0xFF);

  SetBlock(S, kFlashStart, zeros);
  ASSERT_TRUE(ExchangeCommand(S, CmdWriteBlock, 1));
  // With all data zero, the whole sum of 0x80 comes from the parameters.
  EXPECT_EQ(S.InReport[kR1], 0x80);
  EXPECT_EQ(S.InReport[kR2], 0x00);

  SetBlock(S, kFlashEnd - 16, ones);
  ASSERT_TRUE(ExchangeCommand(S, CmdWriteBlock, 1));
  // Sixteen FF bytes add 0xFF0 and the parameters 0x210, which makes 0x1200: 00 in the first reply
  // byte, 12 in the second. This case needs the carry, which a one-byte sum would lose.
  EXPECT_EQ(S.InReport[kR1], 0x00);
  EXPECT_EQ(S.InReport[kR2], 0x12);
}

TEST(SimulatedInstrumentTest, ProgrammingWithoutEraseOnlyClearsBits) {
  InstrumentBench bench;
  ProgramState& S = bench.S;
  const std::uint8_t first[16] = {0x0F, 0xF0};
  const std::uint8_t second[16] = {0xFF, 0x3C};
  SetBlock(S, kFlashStart, first);
  ASSERT_TRUE(ExchangeCommand(S, CmdWriteBlock, 1));
  SetBlock(S, kFlashStart, second);
  ASSERT_TRUE(ExchangeCommand(S, CmdWriteBlock, 1));

  const auto flash = bench.Instrument.Flash();
  // The second write asks for FF here, but the bits cleared by the first stay cleared: 0F and FF
  // leave 0F.
  EXPECT_EQ(flash[0], 0x0F);
  // F0 and then 3C leave only the bits set in both, 30.
  EXPECT_EQ(flash[1], 0x30);
}

TEST(SimulatedInstrumentTest, EraseAnswersFFOnlyForTheRangeItCanErase) {
  struct Case {
    std::uint8_t p1, p2;
    bool fails;
    bool erased;
  };
  // The first pair is the one range accepted. The next two each change one parameter by one, and
  // the last has the right range on an instrument told to fail.
  for (const Case& c : {Case{0x0C, 0x34, false, true}, Case{0x0C, 0x35, false, false},
                        Case{0x0B, 0x34, false, false}, Case{0x0C, 0x34, true, false}}) {
    SCOPED_TRACE(::testing::Message() << int(c.p1) << " " << int(c.p2) << " " << c.fails);
    InstrumentBench bench;
    bench.Instrument.SetEraseFails(c.fails);
    const std::uint8_t zeros[16] = {};
    // Zeros are written first so that the erase can be seen: the byte turns to FF if it happened
    // and stays 00 if it was refused.
    SetBlock(bench.S, kFlashStart, zeros);
    ASSERT_TRUE(ExchangeCommand(bench.S, CmdWriteBlock, 1));
    bench.S.OutReport[kP1] = c.p1;
    bench.S.OutReport[kP2] = c.p2;
    // The exchange succeeds in all four cases; a refusal shows only in the reply bytes.
    ASSERT_TRUE(ExchangeCommand(bench.S, CmdEraseFlash, 0));
    const std::uint8_t expected = c.erased ? 0xFF : 0x00;
    EXPECT_EQ(bench.S.InReport[kR1], expected);
    EXPECT_EQ(bench.S.InReport[kR2], expected);
    EXPECT_EQ(bench.Instrument.Flash()[0], expected);
  }
}

TEST(SimulatedInstrumentTest, AnswersTheReadCommandsWithItsProperties) {
  InstrumentBench bench;
  ProgramState& S = bench.S;
  bench.Instrument.SetBattery(0x0D4E);
  bench.Instrument.SetOptionBits(0x60);
  const std::array<std::uint8_t, 12> serial = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFE};
  bench.Instrument.SetSerialNumber(serial);
  bench.Instrument.SetVersion("F0.99");

  ASSERT_TRUE(ExchangeCommand(S, CmdReadBattery, 0));
  // The battery value comes high byte first, unlike the block sum, which comes low byte first.
  EXPECT_EQ(S.InReport[kR1], 0x0D);
  EXPECT_EQ(S.InReport[kR2], 0x4E);
  ASSERT_TRUE(ExchangeCommand(S, CmdReadOptionBits, 0));
  EXPECT_EQ(S.InReport[kR4], 0x60);
  ASSERT_TRUE(ExchangeCommand(S, CmdReadSerialNumber, 0));
  EXPECT_TRUE(std::equal(serial.begin(), serial.end(), S.InReport.begin() + 1));
  EXPECT_EQ(VersionReply(S), u"F0.99");
}

TEST(SimulatedInstrumentTest, ChecksumFaultHitsOnlyTheChosenBlockOnce) {
  InstrumentBench bench;
  ProgramState& S = bench.S;
  const std::uint8_t zeros[16] = {};
  bench.Instrument.WrongChecksumAtBlock(2);
  std::vector<bool> matched;
  // Block 2 is sent twice: the first reply carries the wrong sum, the second the right one,
  // because the fault is used up. The exchange itself succeeds both times, so a caller must
  // compare sums to notice.
  for (std::uint32_t block : {0u, 1u, 2u, 2u, 3u}) {
    SetBlock(S, kFlashStart + 16 * block, zeros);
    ASSERT_TRUE(ExchangeCommand(S, CmdWriteBlock, 1));
    matched.push_back(ReturnedSum(S) == InstrumentModel::BlockSum(S.OutReport));
  }
  EXPECT_EQ(matched, (std::vector<bool>{true, true, false, true, true}));
}

TEST(SimulatedInstrumentTest, UnplugAtABlockKillsEveryTransferUntilReplugged) {
  InstrumentBench bench;
  ProgramState& S = bench.S;
  int unplugged = 0, replugged = 0;
  bench.Instrument.OnUnplugged = [&] { ++unplugged; };
  bench.Instrument.OnReplugged = [&] { ++replugged; };
  // Blocks count from zero, so the write at kFlashStart passes and the one 16 bytes further on
  // meets the unplug.
  bench.Instrument.UnplugAtBlock(1);
  const std::uint8_t zeros[16] = {};

  SetBlock(S, kFlashStart, zeros);
  EXPECT_TRUE(ExchangeCommand(S, CmdWriteBlock, 1));
  SetBlock(S, kFlashStart + 16, zeros);
  EXPECT_FALSE(ExchangeCommand(S, CmdWriteBlock, 1));

  EXPECT_EQ(unplugged, 1);
  EXPECT_FALSE(bench.Instrument.IsPluggedIn());
  EXPECT_EQ(bench.Instrument.Connect(), nullptr);
  // The block that met the unplug is not counted.
  EXPECT_EQ(bench.Instrument.BlocksWrittenSinceErase(), 1u);
  const auto trace = bench.Instrument.Trace();
  ASSERT_EQ(trace.size(), 2u + 2u + 3u);  // block 0, then the failed send, resend and reads
  for (std::size_t i = 2; i < trace.size(); ++i) {
    EXPECT_FALSE(trace[i].Ok) << i;
  }

  EXPECT_EQ(replugged, 0);
  bench.Instrument.Replug();
  bench.Instrument.Replug();  // already back: no second notice
  EXPECT_EQ(replugged, 1);
  EXPECT_TRUE(bench.Instrument.IsPluggedIn());
  EXPECT_NE(bench.Instrument.Connect(), nullptr);
  EXPECT_FALSE(ExchangeCommand(S, CmdReadBattery, 0));  // the device's old handle stays dead
}

TEST(SimulatedInstrumentTest, UnplugAtTheNextTransferFiresOnce) {
  InstrumentBench bench;
  int unplugged = 0;
  bench.Instrument.OnUnplugged = [&] { ++unplugged; };
  bench.Instrument.UnplugAtNextTransfer();

  EXPECT_FALSE(ExchangeCommand(bench.S, CmdReadBattery, 0));
  bench.Instrument.Unplug();  // already gone: no second notice

  EXPECT_EQ(unplugged, 1);
  // A single failed exchange logs two messages, the failed read first and then the protocol error.
  EXPECT_EQ(bench.View.Log, (std::vector<Text>{u"Сбой чтения", u"Ошибка протокола 45"}));
}

// A test acts at an exact step: around every transfer, and knowing whether the instrument
// acted on the report.
TEST(SimulatedInstrumentTest, OnTransferRunsAtEveryStageOfEveryTransfer) {
  InstrumentBench bench;
  using Stage = SimulatedInstrument::TransferStage;
  std::vector<std::pair<Stage, bool>> seen;
  bench.Instrument.OnTransfer = [&](Stage stage, const Report& bytes, bool accepted) {
    seen.emplace_back(stage, accepted);
    if (stage == Stage::BeforeSend) {
      EXPECT_EQ(bytes[kCommandByte], CmdReadBattery);
    }
  };
  // One failed send is made good by the resend, so the exchange still returns true.
  bench.Instrument.FailNextSends(1);
  EXPECT_TRUE(ExchangeCommand(bench.S, CmdReadBattery, 0));
  // Three transfers with two calls each: the failed send, the resend and the read. The flag is
  // false at each Before stage, when nothing has been accepted yet.
  EXPECT_EQ(seen, (std::vector<std::pair<Stage, bool>>{{Stage::BeforeSend, false},
                                                       {Stage::AfterSend, false},
                                                       {Stage::BeforeSend, false},
                                                       {Stage::AfterSend, true},
                                                       {Stage::BeforeGet, false},
                                                       {Stage::AfterGet, true}}));
}

TEST(SimulatedInstrumentTest, AReplyByteSetStaysUntilTheNextCommandAndFaultsCanBeDropped) {
  InstrumentBench bench;
  ProgramState& S = bench.S;
  // A fill that is neither 00 nor FF, so an erase that did arrive would show.
  const std::vector<std::uint8_t> older(kFlashEnd - kFlashStart, 0x5A);
  bench.Instrument.SetFlash(older);
  ASSERT_TRUE(ExchangeCommand(S, CmdReadOptionBits, 0));
  bench.Instrument.SetReplyByte(kR1, 0xFF);
  // Two failures cover the send and its one resend.
  bench.Instrument.FailNextSends(2);  // the erase never arrives; its reads get the stale reply
  EXPECT_FALSE(Erase(S));
  // What the instrument handed back, whatever the exchange made of it.
  const Report stale = bench.Reads().back().Bytes;
  EXPECT_EQ(stale[kR1], 0xFF);
  // This is the option bits' place in the reply, so the buffer is still the answer to the earlier
  // command, with only the first byte replaced.
  EXPECT_EQ(stale[kR4], 0xE0);
  EXPECT_EQ(bench.Instrument.Flash(), older);

  bench.Instrument.FailNextReads(3);
  // Drops the three read failures ordered on the line before; otherwise the erase would need
  // repeated reads.
  bench.Instrument.ClearFaults();
  ASSERT_TRUE(Erase(S));  // the next command's reply is its own again
  // One read for each of the three exchanges: the option bits, the erase that never arrived and
  // the erase that did. A leftover fault would raise the count.
  EXPECT_EQ(bench.Reads().size(), 3u);
  EXPECT_EQ(bench.Instrument.Flash(), std::vector<std::uint8_t>(kFlashEnd - kFlashStart, 0xFF));
}

// As a HID device has: the reply to the last command sent on any handle is what every handle
// reads, so a report from another program between a send and its read takes that read's reply.
TEST(SimulatedInstrumentTest, EveryHandleReadsTheReplyToTheLastCommandOnAnyHandle) {
  VirtualClock clock;
  SimulatedInstrument instrument(clock);
  instrument.SetBattery(0x1234);
  auto writer = instrument.Connect();
  auto poller = instrument.Connect();
  Report command{};
  command[kCommandByte] = CmdReadOptionBits;
  ASSERT_EQ(writer->SendFeatureReport(command), 25);
  command[kCommandByte] = CmdReadBattery;
  ASSERT_EQ(poller->SendFeatureReport(command), 25);

  Report reply{};
  // The writer asked for option bits but gets 12 34, the battery value the poller asked for after
  // it. Both sends reported the full 25 bytes, so nothing in the return values gives the mix-up
  // away.
  ASSERT_EQ(writer->GetFeatureReport(reply), 25);
  EXPECT_EQ(reply[kR1], 0x12);
  EXPECT_EQ(reply[kR2], 0x34);
}

TEST(SimulatedInstrumentTest, InputReportsReachAReaderThreadAndUnplugWakesIt) {
  VirtualClock clock;
  SimulatedInstrument instrument(clock);
  // Opened before the report is sent, so the test does not depend on the thread already waiting in
  // its read.
  auto reader_handle = instrument.Connect();
  ASSERT_NE(reader_handle, nullptr);
  std::promise<std::vector<std::uint8_t>> first;
  std::promise<int> last;
  std::thread reader([&] {
    std::vector<std::uint8_t> buffer(8);
    const int n = reader_handle->ReadInputReport(buffer, 10000);
    // A failed read gives -1, which would turn into a huge size; the limit at zero makes it an
    // empty buffer that fails the comparison.
    buffer.resize(static_cast<std::size_t>(std::max(n, 0)));
    first.set_value(buffer);
    std::vector<std::uint8_t> more(8);
    last.set_value(reader_handle->ReadInputReport(more, 10000));
  });

  instrument.SendInputReport({0, 0xAB, 0xCD});
  // Waits until the reader has taken the first report, which fixes the order: only then is the
  // second handle opened.
  EXPECT_EQ(first.get_future().get(), (std::vector<std::uint8_t>{0, 0xAB, 0xCD}));
  // The UI thread's feature traffic goes on meanwhile on a handle of its own, which was
  // opened after the report and so does not see it.
  auto feature_handle = instrument.Connect();
  Report report{};
  EXPECT_EQ(feature_handle->SendFeatureReport(report), 25);
  std::vector<std::uint8_t> none(8);
  // With a timeout of zero the read returns at once, and 0 means that nothing was waiting.
  EXPECT_EQ(feature_handle->ReadInputReport(none, 0), 0);
  instrument.Unplug();

  // The second read ends with -1 because of the unplug, which tells it apart from the 0 of a read
  // that found nothing. The thread can then be joined.
  EXPECT_EQ(last.get_future().get(), -1);
  reader.join();
}

TEST(TransferTraceTest, RecordsEveryTransferAsJsonLines) {
  InstrumentBench bench;
  // The times follow from this: the send is recorded at 3000, the failed get at 6000, and the
  // repeated get at 6000 + 10000 + 3000 = 19000.
  bench.Instrument.SetLatency(3);
  bench.Instrument.FailNextReads(1);
  // Shows up as "ab" after the leading 00 in the set line. Each line carries 25 bytes as 50 hex
  // digits, here 4 + 44 + 2.
  bench.S.OutReport[kP1] = 0xAB;

  ASSERT_TRUE(ExchangeCommand(bench.S, CmdReadBattery, 0));

  // Latency 3 ms per transfer plus the 10 ms pause after the failed read; a failed get
  // shows the buffer as the program got it back, status preset included.
  const std::string expected = "{\"t_us\":3000,\"op\":\"set\",\"ok\":true,\"bytes\":\"00ab" +
                               std::string(44, '0') +
                               "2d\"}\n"
                               "{\"t_us\":6000,\"op\":\"get\",\"ok\":false,\"bytes\":\"" +
                               std::string(48, '0') +
                               "02\"}\n"
                               "{\"t_us\":19000,\"op\":\"get\",\"ok\":true,\"bytes\":\"000ec0" +
                               std::string(44, '0') + "\"}\n";
  std::ostringstream memory;
  WriteTraceJsonLines(memory, bench.Instrument.Trace());
  EXPECT_EQ(memory.str(), expected);
}

TEST(TransferTraceTest, WithoutTheMemoryRecordNothingIsKept) {
  InstrumentBench bench;
  ASSERT_TRUE(ExchangeCommand(bench.S, CmdReadBattery, 0));
  EXPECT_EQ(bench.Instrument.Trace().size(), 2u);
  // Also drops what was already kept: the two records of the first exchange are gone at the end,
  // and the second exchange adds none.
  bench.Instrument.KeepTraceInMemory(false);
  ASSERT_TRUE(ExchangeCommand(bench.S, CmdReadBattery, 0));

  EXPECT_TRUE(bench.Instrument.Trace().empty());
}

}  // namespace
}  // namespace kr29::testing
