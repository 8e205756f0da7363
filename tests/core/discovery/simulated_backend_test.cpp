#include "sim/backend/simulated_hid_backend.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "device/commands.h"
#include "tests/support/virtual_clock.h"

namespace kr29::testing {
namespace {

// On the bench an instrument drops off inside a transfer on its slot's thread while the
// supervisor lists the devices on its own: the backend forgets it and tells of it safely,
// and plugging it back lists it again.
TEST(SimulatedHidBackendTest, AnInstrumentGoneInsideATransferOnAnotherThreadIsForgotten) {
  VirtualClock clock;
  SimulatedInstrument instrument(clock);
  SimulatedHidBackend backend;
  std::atomic<int> changes = 0;
  const auto notices = backend.ListenForDeviceChanges([&changes] { ++changes; });
  constexpr int kRounds = 50;
  for (int round = 0; round < kRounds; ++round) {
    const std::string path = backend.PlugInstrument(instrument, "sim-1");
    OpenError error = OpenError::None;
    std::shared_ptr<HidConnection> connection = backend.Open(path, error);
    ASSERT_NE(connection, nullptr);
    instrument.UnplugAtNextTransfer();
    auto transfer = std::async(std::launch::async, [connection] {
      Report report{};
      report[kCommandByte] = CmdReadSerialNumber;
      return connection->SendFeatureReport(report);
    });
    // The listing meanwhile, as the supervisor's.
    while (transfer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
      backend.ListDevices();
    }
    EXPECT_EQ(transfer.get(), -1);
    EXPECT_TRUE(backend.ListDevices().empty());
  }
  EXPECT_EQ(changes, 2 * kRounds);
  backend.PlugInstrument(instrument, "sim-2");
  ASSERT_EQ(backend.ListDevices().size(), 1u);
  EXPECT_EQ(backend.ListDevices().front().Location, "sim-2");
}

}  // namespace
}  // namespace kr29::testing
