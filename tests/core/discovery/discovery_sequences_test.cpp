#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "discovery/discovery_handlers.h"
#include "tests/core/discovery/discovery_program.h"

namespace kr29::testing {
namespace {

// ---- Start-up: the first pass sees every present device arrive. ----

struct StartUpCase {
  const char* name;
  std::string devices;  // I instrument, M mouse, K keyboard, in the system's order
  long announcements;
  long serial_clears;  // one per device visited by every enumeration of the pass
};

class StartUp : public ::testing::TestWithParam<StartUpCase> {};

TEST_P(StartUp, AnnouncesAsTheArrivalsAndTheDeviceChangeDictate) {
  const StartUpCase& c = GetParam();
  DiscoveryProgram p;
  std::string instrument_path;
  for (char d : c.devices) {
    if (d == 'I') {
      instrument_path = p.Backend().PlugInstrument(p.instrument);
    } else if (d == 'M') {
      p.PlugMouse();
    } else {
      p.PlugKeyboard();
    }
  }
  p.Settle();

  EXPECT_EQ(p.LogCount(kConnectLine), c.announcements);
  EXPECT_EQ(p.CallCount("SetWindowCaption(" + Utf8(kCaption) + ")"), c.announcements);
  EXPECT_EQ(p.CallCount("SetSerialText()"), c.serial_clears);
  EXPECT_EQ(p.view.Log.size(), static_cast<std::size_t>(c.announcements));
  EXPECT_FALSE(p.S.SerialRead);
  if (instrument_path.empty()) {
    EXPECT_EQ(p.S.CurrentDevice, nullptr);
    EXPECT_EQ(p.S.ModelText, u"start-up title");
  } else {
    ASSERT_NE(p.S.CurrentDevice, nullptr);
    EXPECT_EQ(p.S.CurrentDevice, p.Listed(instrument_path));
    EXPECT_TRUE(p.S.CurrentDevice->IsCheckedOut());
    EXPECT_TRUE(p.S.Announced);
    EXPECT_EQ(p.S.ModelText, u"29");
    EXPECT_EQ(p.view.Caption, kCaption);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Discovery, StartUp,
    ::testing::Values(
        // The device change after the first pass enumerates even without a change.
        StartUpCase{"NothingAttached", "", 0, 0}, StartUpCase{"InstrumentAlone", "I", 1, 2},
        // The arrivals after it clear Announced, so the device change announces again.
        StartUpCase{"InstrumentFirst", "IMK", 2, 1 + 3},
        StartUpCase{"InstrumentLast", "MKI", 1, 1 + 2 + 3 + 3},
        StartUpCase{"OnlyOtherDevices", "MK", 0, 1 + 2 + 2}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Later passes. ----

class DiscoveryTest : public ::testing::Test {
 protected:
  // The instrument found and polled at least once, nothing else logged.
  std::string StartHeld() {
    std::string path = p.Backend().PlugInstrument(p.instrument);
    p.Settle();
    p.S.PolledSinceFound = true;  // stands for a poll tick
    p.S.SerialRead = true;
    p.view.Log.clear();
    p.view.Calls.clear();
    return path;
  }

  DiscoveryProgram p;
};

TEST_F(DiscoveryTest, InstrumentPluggedInWhileNoneHeldIsAnnouncedOnceAndHeldAgain) {
  p.PlugMouse();
  p.Settle();
  p.S.SerialRead = true;
  const std::string path = p.Backend().PlugInstrument(p.instrument);
  p.Settle();

  EXPECT_EQ(p.view.Log, std::vector<Text>{kConnectLine});
  EXPECT_EQ(p.S.CurrentDevice, p.Listed(path));
  EXPECT_TRUE(p.S.CurrentDevice->IsCheckedOut());
  EXPECT_FALSE(p.S.SerialRead);  // the next tick reads the serial number
  EXPECT_FALSE(p.S.PolledSinceFound);
}

TEST_F(DiscoveryTest, UnplugLogsTheLossOnlyWhenATickRanSinceItWasFound) {
  for (const bool polled : {false, true}) {
    SCOPED_TRACE(polled ? "polled" : "not polled");
    DiscoveryProgram q;
    const std::string path = q.Backend().PlugInstrument(q.instrument);
    q.Settle();
    HidDevice* held = q.S.CurrentDevice;
    ASSERT_NE(held, nullptr);
    q.S.PolledSinceFound = polled;
    q.view.Calls.clear();

    q.Backend().Unplug(path);
    q.Settle();

    EXPECT_EQ(q.LogCount(kDisconnectLine), polled ? 1 : 0);
    EXPECT_FALSE(q.S.PolledSinceFound);
    EXPECT_EQ(q.S.CurrentDevice, nullptr);
    EXPECT_TRUE(q.view.Timers.IsEnabled(TimerId::Timer1));
    EXPECT_EQ(q.view.ProgressPosition, 0);
    // The old object stays listed for the program, unplugged and checked out.
    EXPECT_FALSE(held->IsPluggedIn());
    EXPECT_TRUE(held->IsCheckedOut());
    EXPECT_EQ(q.Listed(path), held);
    // The device change enumerated nothing: no serial field cleared.
    EXPECT_EQ(q.CallCount("SetSerialText()"), 0);
  }
}

TEST_F(DiscoveryTest, ReplugYieldsANewObjectAndOneNewConnectLine) {
  const std::string first = StartHeld();
  HidDevice* old_object = p.S.CurrentDevice;
  p.Backend().Unplug(first);
  p.Settle();
  p.view.Log.clear();

  const std::string second = p.Backend().PlugInstrument(p.instrument);
  p.Settle();

  EXPECT_EQ(p.view.Log, std::vector<Text>{kConnectLine});
  ASSERT_NE(p.S.CurrentDevice, nullptr);
  EXPECT_NE(p.S.CurrentDevice, old_object);
  EXPECT_TRUE(p.S.CurrentDevice->IsPluggedIn());
  EXPECT_EQ(p.Controller().Devices().size(), 2u);  // the old object is kept
}

TEST_F(DiscoveryTest, OtherDevicePluggedInWhileHeldReannouncesTheInstrument) {
  StartHeld();
  HidDevice* held = p.S.CurrentDevice;
  p.PlugMouse();
  p.Settle();

  EXPECT_EQ(p.view.Log, std::vector<Text>{kConnectLine});
  EXPECT_EQ(p.CallCount("SetWindowCaption(" + Utf8(kCaption) + ")"), 1);
  EXPECT_EQ(p.S.CurrentDevice, held);
  EXPECT_FALSE(p.S.SerialRead);
  EXPECT_FALSE(p.S.PolledSinceFound);
}

TEST_F(DiscoveryTest, TwoInstrumentsHoldTheLaterOneAndCheckOutBoth) {
  const std::string first = p.Backend().PlugInstrument(p.instrument);
  const std::string later = p.Backend().PlugInstrument(p.second_instrument);
  p.Settle();

  // Arrival of the first announces; the second's arrival clears Announced and the device
  // change announces once more, at the first match only.
  EXPECT_EQ(p.LogCount(kConnectLine), 2);
  EXPECT_EQ(p.S.CurrentDevice, p.Listed(later));
  EXPECT_TRUE(p.Listed(first)->IsCheckedOut());
  EXPECT_TRUE(p.Listed(later)->IsCheckedOut());

  p.view.Log.clear();
  HIDDeviceChange(p.S);  // no arrival before it: nothing announced
  EXPECT_TRUE(p.view.Log.empty());
  EXPECT_EQ(p.S.CurrentDevice, p.Listed(later));
}

TEST_F(DiscoveryTest, DeviceThatCannotBeCreatedIsSkippedAndClearsSerialRead) {
  StartHeld();
  HidDevice* held = p.S.CurrentDevice;
  p.Backend().PlugUnidentified();
  p.Settle();

  EXPECT_FALSE(p.S.SerialRead);
  EXPECT_EQ(p.Controller().Devices().size(), 1u);
  EXPECT_EQ(p.S.CurrentDevice, held);
  EXPECT_TRUE(p.view.Calls.empty());  // no arrival, no device change, no message

  // Every later pass meets it again, skips it again.
  p.S.SerialRead = true;
  p.Controller().DeviceChanged();
  EXPECT_FALSE(p.S.SerialRead);
  EXPECT_TRUE(p.view.Calls.empty());
}

TEST_F(DiscoveryTest, RemovalWhileNoneHeldChangesOnlySerialRead) {
  const std::string path = StartHeld();
  p.Backend().Unplug(path);
  p.Settle();
  const std::string mouse = p.PlugMouse();
  p.Settle();
  p.S.SerialRead = true;
  p.S.PolledSinceFound = true;
  p.view.Calls.clear();
  p.view.Log.clear();

  p.Backend().Unplug(mouse);  // removals of the mouse and of the old instrument object
  p.Settle();

  EXPECT_FALSE(p.S.SerialRead);
  EXPECT_TRUE(p.S.PolledSinceFound);
  EXPECT_TRUE(p.view.Calls.empty());
}

TEST_F(DiscoveryTest, InstrumentDroppingOffInATransferIsLostAtTheNextPassNotInsideIt) {
  StartHeld();
  HidDevice* held = p.S.CurrentDevice;
  p.instrument.UnplugAtNextTransfer();
  Report report{};
  EXPECT_FALSE(held->SetFeature(report, kReportSize));
  // The transfer's caller still finds its device object as it was.
  EXPECT_EQ(p.S.CurrentDevice, held);
  EXPECT_TRUE(held->IsPluggedIn());

  p.Settle();
  EXPECT_EQ(p.S.CurrentDevice, nullptr);
  EXPECT_FALSE(held->IsPluggedIn());
  EXPECT_EQ(p.view.Log, std::vector<Text>{kDisconnectLine});
}

// ---- Removal during an update: only the held instrument's loss ends it. ----

class RemovalDuringUpdate : public DiscoveryTest {
 protected:
  void StartUpdate() {
    p.view.SetTimerEnabled(TimerId::Timer1, false);
    p.view.SetTimerEnabled(TimerId::Timer2, true);
    p.view.SetProgressPosition(40);
    p.view.Calls.clear();
    p.view.Log.clear();
  }
  void ExpectUpdateGoesOn(HidDevice* held) {
    EXPECT_TRUE(p.view.Timers.IsEnabled(TimerId::Timer2));
    EXPECT_FALSE(p.view.Timers.IsEnabled(TimerId::Timer1));
    EXPECT_EQ(p.view.ProgressPosition, 40);
    EXPECT_EQ(p.S.CurrentDevice, held);
    EXPECT_EQ(p.LogCount(kDisconnectLine), 0);
  }
};

TEST_F(RemovalDuringUpdate, OtherDeviceUnpluggedLeavesTheUpdateRunning) {
  const std::string mouse = p.PlugMouse();
  StartHeld();
  HidDevice* held = p.S.CurrentDevice;
  StartUpdate();

  p.Backend().Unplug(mouse);
  p.Settle();

  ExpectUpdateGoesOn(held);
  EXPECT_FALSE(p.S.SerialRead);
  EXPECT_TRUE(p.view.Log.empty());  // found again without a connect line
}

TEST_F(RemovalDuringUpdate, RepeatedRemovalOfTheOldObjectLeavesTheUpdateRunning) {
  const std::string first = StartHeld();
  p.Backend().Unplug(first);
  p.Settle();
  const std::string keyboard = p.PlugKeyboard();
  p.Backend().PlugInstrument(p.instrument);
  p.Settle();
  HidDevice* held = p.S.CurrentDevice;
  ASSERT_NE(held, nullptr);
  p.S.PolledSinceFound = true;
  StartUpdate();

  p.Backend().Unplug(keyboard);  // the pass reports the old instrument object removed again
  p.Settle();

  ExpectUpdateGoesOn(held);
}

TEST_F(RemovalDuringUpdate, HeldInstrumentUnpluggedStopsTheUpdateInOrder) {
  const std::string path = StartHeld();
  StartUpdate();
  p.view.SetTimerEnabled(TimerId::Timer3, true);
  p.view.Calls.clear();

  p.Backend().Unplug(path);
  p.Settle();

  const std::vector<std::string> expected = {
      "AppendLog(" + Utf8(kDisconnectLine) + ")", "SetTimerEnabled(Timer1,on)",
      "SetTimerEnabled(Timer3,off)", "SetTimerEnabled(Timer2,off)", "SetProgressPosition(0)"};
  EXPECT_EQ(p.view.Calls, expected);
  EXPECT_EQ(p.S.CurrentDevice, nullptr);
  EXPECT_FALSE(p.view.Timers.IsEnabled(TimerId::Timer2));
  EXPECT_FALSE(p.view.Timers.IsEnabled(TimerId::Timer3));
}

// ---- A burst of notices. ----

// A hub with a thousand devices behind it: the notices of the burst coalesce into the pass
// that was posted first, which sees every device, and the instrument is announced once more.
TEST_F(DiscoveryTest, ABurstOfAThousandNoticesRunsOnePass) {
  StartHeld();
  HidDevice* held = p.S.CurrentDevice;
  const int before = p.Backend().Listings();
  for (int i = 0; i < 1000; ++i) {
    p.PlugMouse();
  }
  p.Settle();
  EXPECT_EQ(p.Backend().Listings() - before, 1);
  EXPECT_EQ(p.Controller().Devices().size(), 1001u);
  EXPECT_EQ(p.S.CurrentDevice, held);
  EXPECT_EQ(p.view.Log, std::vector<Text>{kConnectLine});
}

// ---- Input reports. ----

// The report drops the instrument, and a pass that runs at once finds it again: no re-plug,
// no new connect line, and the next poll tick reads the serial number again.
TEST_F(DiscoveryTest, InputReportDropsTheInstrumentAndAPassFindsItAgainAtOnce) {
  const std::string path = StartHeld();
  HidDevice* held = p.S.CurrentDevice;
  std::thread::id handler_thread;
  std::vector<std::uint8_t> delivered;
  HidDevice* held_after_report = held;
  p.Controller().OnDeviceData = [&, bound = p.Controller().OnDeviceData](
                                    HidDevice& device, std::span<const std::uint8_t> data) {
    handler_thread = std::this_thread::get_id();
    delivered.assign(data.begin(), data.end());
    EXPECT_EQ(&device, held);
    bound(device, data);
    held_after_report = p.S.CurrentDevice;
  };

  ASSERT_TRUE(p.Backend().SendInputReport(path, {0x00, 0x11, 0x22}));
  ASSERT_TRUE(p.ui.WaitForCall(std::chrono::seconds(10)));
  p.Settle();

  EXPECT_EQ(handler_thread, std::this_thread::get_id());
  EXPECT_EQ(delivered, (std::vector<std::uint8_t>{0x00, 0x11, 0x22}));
  EXPECT_EQ(held_after_report, nullptr);
  EXPECT_EQ(p.S.CurrentDevice, held);
  EXPECT_FALSE(p.S.SerialRead);
  EXPECT_TRUE(p.view.Log.empty());
}

// A second instrument is checked out too; its report drops and re-finds the held one.
TEST_F(DiscoveryTest, InputReportFromASecondInstrumentFindsTheHeldOneAgain) {
  const std::string second = p.Backend().PlugInstrument(p.second_instrument);
  const std::string path = StartHeld();
  HidDevice* held = p.S.CurrentDevice;
  ASSERT_EQ(held, p.Listed(path));
  ASSERT_TRUE(p.Backend().SendInputReport(second, {0x00, 0x01}));
  ASSERT_TRUE(p.ui.WaitForCall(std::chrono::seconds(10)));
  p.Settle();
  EXPECT_EQ(p.S.CurrentDevice, held);
  EXPECT_FALSE(p.S.SerialRead);
  EXPECT_TRUE(p.view.Log.empty());
}

TEST_F(DiscoveryTest, DevicesThatAreNotCheckedOutAreNotRead) {
  StartHeld();
  const std::string mouse = p.PlugMouse();
  p.Settle();
  p.S.SerialRead = true;
  ASSERT_TRUE(p.Backend().SendInputReport(mouse, {0x00, 0x01}));
  // Nothing may come: give a wrong reader ample time to deliver.
  EXPECT_FALSE(p.ui.WaitForCall(std::chrono::milliseconds(200)));
  EXPECT_NE(p.S.CurrentDevice, nullptr);
  EXPECT_TRUE(p.S.SerialRead);
}

TEST(ReadThread, DestroyingTheControllerWhileAReportWaitsForTheUiThreadEndsCleanly) {
  DiscoveryProgram p;
  const std::string path = p.Backend().PlugInstrument(p.instrument);
  p.Settle();
  ASSERT_NE(p.S.CurrentDevice, nullptr);
  p.S.SerialRead = true;
  ASSERT_TRUE(p.Backend().SendInputReport(path, {0x00, 0x01}));
  ASSERT_TRUE(p.ui.WaitForCall(std::chrono::seconds(10)));  // the reader waits now

  p.ui.Close();
  p.discovery.reset();  // joins the reader
  p.Settle();

  EXPECT_TRUE(p.S.SerialRead);  // the report was never handed over
  EXPECT_EQ(p.S.CurrentDevice, nullptr);
  EXPECT_EQ(p.S.HID, nullptr);
}

// ---- Permissions. ----

TEST_F(DiscoveryTest, InstrumentThatCannotBeOpenedSaysOncePerConnectionHowToFixIt) {
  const std::string path = p.Backend().PlugInstrument(p.instrument);
  p.Backend().RefuseOpen(path, OpenError::PermissionDenied);
  p.Settle();
  EXPECT_EQ(p.view.Log, (std::vector<Text>{kConnectLine, kNoAccessLine}));

  HIDDeviceChange(p.S);  // found again, not announced: not said again
  EXPECT_EQ(p.LogCount(kNoAccessLine), 1);

  p.PlugMouse();  // an arrival announces the connection again
  p.Settle();
  EXPECT_EQ(p.view.Log,
            (std::vector<Text>{kConnectLine, kNoAccessLine, kConnectLine, kNoAccessLine}));
}

TEST_F(DiscoveryTest, OtherOpenFailuresGiveNoPermissionAdvice) {
  const std::string path = p.Backend().PlugInstrument(p.instrument);
  p.Backend().RefuseOpen(path, OpenError::Other);
  p.Settle();
  EXPECT_EQ(p.view.Log, std::vector<Text>{kConnectLine});
}

}  // namespace
}  // namespace kr29::testing
