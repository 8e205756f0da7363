/*
 * Runs device watching and discovery against the real machine, so the expected results are worked
 * out from the system itself: whether udevd's control file exists and how many nodes sysfs lists.
 * Discovery reports through a queued UI thread that the test drains by hand.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <memory>

#include "app/platform.h"
#include "discovery/hid_attachment.h"
#include "linux/udev_monitor.h"
#include "tests/support/fake_view.h"
#include "tests/support/queued_ui_thread.h"

namespace kr29::testing {
namespace {

// Both need an event loop for their socket notifier.
class OnThisSystem : public ::testing::Test {
 protected:
  // QCoreApplication keeps references to argc and argv, so they are declared before app and
  // destroyed after it.
  int argc = 1;
  char name[32] = "hidapi_discovery_test";
  char* argv[2] = {name, nullptr};
  QCoreApplication app{argc, argv};
};

TEST_F(OnThisSystem, UdevMonitorListensToUdevdWhereItRunsAndToTheKernelElsewhere) {
  int changes = 0;
  UdevMonitor monitor([&] { ++changes; });
  if (monitor.Source().empty()) {
    GTEST_SKIP() << "no netlink uevent socket can be opened here";
  }
  EXPECT_EQ(monitor.Source(), std::filesystem::exists("/run/udev/control") ? "udev" : "kernel");
  QCoreApplication::processEvents();
  EXPECT_EQ(changes, 0);  // no hidraw node came or went
}

TEST_F(OnThisSystem, TheSystemsDevicesAttachWithTheFirstPassOverThemAndDetachCleanly) {
  VirtualClock clock;
  FakeView view(clock);
  ProgramState S;
  S.MForm = &view;
  QueuedUiThread ui;
  const std::unique_ptr<HidBackend> backend = SystemHidBackend();
  auto attached = std::make_unique<HidAttachment>(*backend, S, ui);
  ASSERT_NE(S.HID, nullptr);
  EXPECT_TRUE(S.HID->Devices().empty());  // nothing before the event loop runs

  // The first pass waits in the queue until this drain, which is why the list was still empty
  // above.
  ui.Drain();
  // Every hidraw node of this machine is listed once.
  std::size_t nodes = 0;
  if (std::filesystem::exists("/sys/class/hidraw")) {
    for ([[maybe_unused]] const auto& node :
         std::filesystem::directory_iterator("/sys/class/hidraw")) {
      ++nodes;
    }
  }
  EXPECT_EQ(S.HID->Devices().size(), nodes);
  if (nodes == 0) {
    EXPECT_TRUE(view.Calls.empty());
  }

  // S outlives the attachment here, so its destruction has to clear both pointers or S would be
  // left with dangling ones.
  attached.reset();
  EXPECT_EQ(S.HID, nullptr);
  EXPECT_EQ(S.CurrentDevice, nullptr);
}

}  // namespace
}  // namespace kr29::testing
