/*
 * Checks how HidDevice turns the state of its connection into results: the declared report length,
 * the check-out, an unplugged node and a failed open. The first part runs a whole ReadMemory over
 * devices declaring different lengths; the rest calls a bare HidDevice over an InstrumentBackend.
 * Transfers need a successful CheckOut first, and after MarkUnplugged the object cannot be opened
 * again, even once the instrument is back.
 */
#include "device/hid_device.h"

#include <gtest/gtest.h>

#include <vector>

#include "device/commands.h"
#include "device/exchange.h"
#include "tests/core/device/instrument_bench.h"

namespace kr29::testing {
namespace {

struct LengthCase {
  int declared;
  // The 16-bit value saturates: 70000 is shown as 0xFFFF and not wrapped to 4464.
  std::uint16_t caps;
  bool result;
  std::vector<Text> log;
};

class DeclaredLengthTest : public ::testing::TestWithParam<LengthCase> {};

// Whatever the device declares, whole 25-byte reports cross the seam; a device that
// sends less than the status byte looks busy, one that sends nothing looks unreadable.
TEST_P(DeclaredLengthTest, TransfersStayInsideTheReportBuffers) {
  const LengthCase& c = GetParam();
  InstrumentBench bench;
  // Set after the bench has checked the device out, so Caps() has to follow a later change.
  bench.Instrument.SetFeatureReportLength(c.declared);
  bench.Instrument.SetMemory(FirmwareStateCell, 0x77);

  EXPECT_EQ(bench.Device.Caps().FeatureReportByteLength, c.caps);
  EXPECT_EQ(ReadMemory(bench.S, FirmwareStateCell, 1), c.result);

  EXPECT_EQ(bench.View.Log, c.log);
  if (c.result) {
    EXPECT_EQ(bench.S.InReport[kR1], 0x77);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, DeclaredLengthTest,
    ::testing::Values(LengthCase{25, 25, true, {}}, LengthCase{26, 26, true, {}},
                      LengthCase{64, 64, true, {}}, LengthCase{70000, 0xFFFF, true, {}},
                      LengthCase{8, 8, false, {u"команда 71"}},
                      LengthCase{0, 0, false, {u"Сбой чтения", u"Ошибка протокола 71"}}),
    [](const auto& info) { return "Declared" + std::to_string(info.param.declared); });

TEST(HidDeviceTest, TransfersFailQuietlyUnlessPluggedInAndCheckedOut) {
  VirtualClock clock;
  SimulatedInstrument instrument(clock);
  InstrumentBackend backend(instrument);
  HidDevice device(backend, backend.ListDevices().front());
  Report report{};

  EXPECT_FALSE(device.SetFeature(report, kReportSize));  // not checked out yet
  EXPECT_EQ(device.Caps().FeatureReportByteLength, 0);
  ASSERT_TRUE(device.CheckOut());
  EXPECT_TRUE(device.SetFeature(report, kReportSize));
  EXPECT_TRUE(device.GetFeature(report, kReportSize));

  instrument.Unplug();
  EXPECT_FALSE(device.SetFeature(report, kReportSize));  // the open handle died with it
  EXPECT_FALSE(device.GetFeature(report, kReportSize));
  device.MarkUnplugged();
  instrument.Replug();
  EXPECT_FALSE(device.OpenFile());
  EXPECT_FALSE(device.CheckOut());
  // Four records: the good send and get, then the two tried on the dead handle. The send before
  // CheckOut left none.
  EXPECT_EQ(instrument.Trace().size(), 4u);  // nothing reached it after MarkUnplugged
}

TEST(HidDeviceTest, OpenFailureIsRememberedAndRetriedAtTheNextTransfer) {
  VirtualClock clock;
  SimulatedInstrument instrument(clock);
  InstrumentBackend backend(instrument);
  HidDevice device(backend, backend.ListDevices().front());
  ASSERT_TRUE(device.CheckOut());
  // No transfer has been made yet, so the open happens in the SetFeature below, when the node is
  // already gone. A replug helps here because no handle was open to die.
  instrument.Unplug();
  Report report{};

  EXPECT_FALSE(device.SetFeature(report, kReportSize));
  EXPECT_EQ(device.LastOpenError(), OpenError::Gone);

  instrument.Replug();
  EXPECT_TRUE(device.SetFeature(report, kReportSize));
  EXPECT_EQ(device.LastOpenError(), OpenError::None);
}

}  // namespace
}  // namespace kr29::testing
