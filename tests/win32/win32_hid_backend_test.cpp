#include <windows.h>

#include <dbt.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "discovery/program_hid_controller.h"
#include "tests/support/fake_view.h"
#include "tests/win32/pump_messages.h"
#include "win32/device_change_window.h"
#include "win32/hid_dll_backend.h"
#include "win32/ui_thread.h"

namespace kr29::testing {
namespace {

// Wine lists a virtual mouse and keyboard of its own; a real Windows lists whatever is
// plugged in. Neither is the instrument.
std::vector<HidDeviceInfo> PresentDevices(Win32HidBackend& backend) {
  std::vector<HidDeviceInfo> devices = backend.ListDevices();
  devices.erase(std::remove_if(devices.begin(), devices.end(),
                               [](const HidDeviceInfo& d) { return d.VendorID == 0xFF4D; }),
                devices.end());
  return devices;
}

TEST(Win32HidBackendTest, ListsTheSystemsDevicesByInterfacePathWithTheirIds) {
  Win32HidBackend backend;
  const std::vector<HidDeviceInfo> devices = PresentDevices(backend);
  if (devices.empty()) {
    GTEST_SKIP() << "this system lists no HID device";
  }
  for (const HidDeviceInfo& device : devices) {
    EXPECT_TRUE(device.Path.starts_with("\\\\?\\")) << device.Path;
    EXPECT_TRUE(device.Identified) << device.Path;
    EXPECT_TRUE(device.VendorID != 0 || device.ProductID != 0) << device.Path;
  }
  // The path stays the device's identity from one listing to the next.
  const std::vector<HidDeviceInfo> again = PresentDevices(backend);
  ASSERT_EQ(again.size(), devices.size());
  for (std::size_t i = 0; i < devices.size(); ++i) {
    EXPECT_EQ(again[i].Path, devices[i].Path);
  }
}

TEST(Win32HidBackendTest, AnOpenedDeviceDeclaresItsReportsAndRefusesForeignFeatureReports) {
  Win32HidBackend backend;
  for (const HidDeviceInfo& device : PresentDevices(backend)) {
    OpenError error = OpenError::Other;
    auto connection = backend.Open(device.Path, error);
    if (!connection) {
      EXPECT_NE(error, OpenError::None);
      continue;
    }
    EXPECT_EQ(error, OpenError::None);
    EXPECT_GE(connection->FeatureReportLength(), 0);
    // A mouse or keyboard has no 25-byte feature report 0: both transfers fail cleanly and
    // leave the caller's buffer alone.
    Report report{};
    report[24] = 0x47;
    EXPECT_EQ(connection->SendFeatureReport(report), -1);
    EXPECT_EQ(connection->GetFeatureReport(report), -1);
    EXPECT_EQ(report[24], 0x47);
    return;
  }
  GTEST_SKIP() << "no HID device here could be opened";
}

TEST(Win32HidBackendTest, AnInputReadWaitsOutItsTimeoutAndIsCancelledWithItsConnection) {
  Win32HidBackend backend;
  for (const HidDeviceInfo& device : PresentDevices(backend)) {
    OpenError error = OpenError::None;
    auto connection = backend.Open(device.Path, error);
    if (!connection) {
      continue;
    }
    std::array<std::uint8_t, 256> buffer{};
    const int first = connection->ReadInputReport(buffer, 30);
    if (first < 0) {
      continue;  // declares no input report
    }
    // Nobody moves Wine's mouse: the read stays pending across calls, and closing the
    // connection with it pending returns.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(connection->ReadInputReport(buffer, 30), 0);
    connection.reset();
    return;
  }
  GTEST_SKIP() << "no HID device here has input reports to wait for";
}

TEST(Win32HidBackendTest, APathThatIsNoDeviceDoesNotOpen) {
  Win32HidBackend backend;
  OpenError error = OpenError::None;
  EXPECT_EQ(
      backend.Open("\\\\?\\hid#no_such_device#0#{4d1e55b2-f16f-11cf-88cb-001111000030}", error),
      nullptr);
  EXPECT_EQ(error, OpenError::Gone);
}

// The claim is a name for the device path, in whatever case the path is spelled: another
// copy's claim on the same device meets it, one on another device does not.
TEST(Win32HidBackendTest, ClaimsADeviceForOneWriterUntilTheClaimGoes) {
  Win32HidBackend backend;
  const std::string path = R"(\\?\hid#vid_ff4d&pid_f524#7&1a2b3c4d&0&0000#{4d1e55b2-f16f-11cf})";
  const std::string other = R"(\\?\hid#vid_ff4d&pid_f524#7&5e6f7a8b&0&0000#{4d1e55b2-f16f-11cf})";
  WriteLockError error = WriteLockError::None;
  {
    auto claim = backend.LockForWriting(path, error);
    ASSERT_NE(claim, nullptr);
    EXPECT_EQ(error, WriteLockError::None);
    std::string shouted = path;
    std::transform(shouted.begin(), shouted.end(), shouted.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_EQ(backend.LockForWriting(shouted, error), nullptr);
    EXPECT_EQ(error, WriteLockError::HeldElsewhere);
    EXPECT_NE(backend.LockForWriting(other, error), nullptr);
  }
  EXPECT_NE(backend.LockForWriting(path, error), nullptr) << "the claim outlived its object";
}

TEST(Win32DiscoveryTest, TheFirstPassListsTheSystemsDevicesAndHoldsNoneOfThem) {
  Win32HidBackend backend;
  const std::size_t present = backend.ListDevices().size();
  VirtualClock clock;
  FakeView view(clock);
  ProgramState S;
  S.MForm = &view;
  Win32UiThread ui;
  {
    ProgramHidController discovery(S, backend, ui);
    discovery.Controller().Start();
    ASSERT_TRUE(
        PumpMessagesUntil([&] { return discovery.Controller().Devices().size() == present; }));
    PumpMessagesUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(S.CurrentDevice, nullptr);
    EXPECT_FALSE(S.Announced);
    EXPECT_TRUE(view.Log.empty());
    // Every enumerated device empties the serial field once: each one was looked at.
    const auto emptied = std::count(view.Calls.begin(), view.Calls.end(), "SetSerialText()");
    EXPECT_GE(emptied, static_cast<long>(present));
    ui.Stop();
  }
}

TEST(DeviceChangeWindowTest, EveryDeviceNoticeIsPassedOnAndOthersAreNot) {
  int notices = 0;
  DeviceChangeWindow window([&] { ++notices; });
  ASSERT_NE(window.Handle(), nullptr);
  const struct {
    WPARAM event;
    int counted;
  } cases[] = {{DBT_DEVNODES_CHANGED, 1},
               {DBT_DEVICEARRIVAL, 1},
               {DBT_DEVICEREMOVECOMPLETE, 1},
               {DBT_QUERYCHANGECONFIG, 0}};
  for (const auto& c : cases) {
    notices = 0;
    SendMessageW(window.Handle(), WM_DEVICECHANGE, c.event, 0);
    EXPECT_EQ(notices, c.counted) << c.event;
  }
}

}  // namespace
}  // namespace kr29::testing
