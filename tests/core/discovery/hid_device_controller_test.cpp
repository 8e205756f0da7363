#include "discovery/hid_device_controller.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "discovery/input_report_reader.h"
#include "tests/support/queued_ui_thread.h"

namespace kr29::testing {
namespace {

// The system's device list, as a test script sets it. Nothing can be opened, so no
// device gets a read thread.
class ScriptedBackend : public HidBackend {
 public:
  std::vector<HidDeviceInfo> ListDevices() override {
    ++lists;
    if (on_list) {
      on_list();
    }
    return present;
  }
  std::unique_ptr<HidConnection> Open(const std::string&, OpenError& error) override {
    error = OpenError::Other;
    return nullptr;
  }
  void Set(const std::vector<std::string>& paths) {
    present.clear();
    for (const std::string& path : paths) {
      present.push_back({path, 0x1234, 0x0001});
    }
  }

  std::vector<HidDeviceInfo> present;
  std::function<void()> on_list;
  int lists = 0;
};

// Records every event as text.
class ControllerTest : public ::testing::Test {
 protected:
  ControllerTest() {
    controller.OnArrival = [this](HidDevice& d) { events.push_back("arrival " + d.Path()); };
    controller.OnRemoval = [this](HidDevice& d) { events.push_back("removal " + d.Path()); };
    controller.OnDeviceChange = [this] { events.push_back("change"); };
    controller.OnEnumerate = [this](HidDevice& d, int idx) {
      events.push_back("enumerate " + d.Path() + " " + std::to_string(idx));
      return true;
    };
  }
  HidDevice& Listed(const std::string& path) {
    for (HidDevice* d : controller.Devices()) {
      if (d->Path() == path && d->IsPluggedIn()) {
        return *d;
      }
    }
    throw std::runtime_error("not listed: " + path);
  }
  std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (HidDevice* d : controller.Devices()) {
      paths.push_back(d->Path() + (d->IsPluggedIn() ? "" : " (unplugged)"));
    }
    return paths;
  }

  ScriptedBackend backend;
  QueuedUiThread ui;
  HidDeviceController controller{backend, ui};
  std::vector<std::string> events;
};

using Events = std::vector<std::string>;

TEST_F(ControllerTest, StartPostsTheFirstPassWhichAlwaysEndsWithADeviceChange) {
  controller.Start();
  EXPECT_EQ(backend.lists, 0);  // nothing before the event loop runs
  ui.Drain();
  EXPECT_EQ(events, Events{"change"});

  controller.DeviceChanged();  // nothing changed: nothing reported
  EXPECT_EQ(events, Events{"change"});
  EXPECT_EQ(backend.lists, 2);
}

TEST_F(ControllerTest, PassReportsRemovalsLastFirstThenArrivalsInSystemOrder) {
  backend.Set({"a", "b", "c"});
  controller.DeviceChanged();
  EXPECT_EQ(events, (Events{"arrival a", "arrival b", "arrival c", "change"}));

  Listed("b").CheckOut();
  events.clear();
  backend.Set({"e", "c", "d"});
  controller.DeviceChanged();
  EXPECT_EQ(events, (Events{"removal b", "removal a", "arrival e", "arrival d", "change"}));
  // The checked-out object stays listed, unplugged; the other one is freed.
  EXPECT_EQ(Paths(), (std::vector<std::string>{"b (unplugged)", "c", "e", "d"}));

  events.clear();
  controller.DeviceChanged();
  EXPECT_EQ(events, (Events{"removal b", "change"}));

  // Back at the same path: a new object, the old one is still reported gone.
  events.clear();
  backend.Set({"e", "c", "d", "b"});
  controller.DeviceChanged();
  EXPECT_EQ(events, (Events{"removal b", "arrival b", "change"}));
}

// Notices that come while a pass is posted and has not run add nothing; one that comes once
// that pass has begun gets a pass of its own, which sees what changed after the listing.
TEST_F(ControllerTest, PostedNoticesCoalesceUntilTheirPassRuns) {
  backend.Set({"a"});
  controller.DeviceChanged();
  events.clear();
  const int lists = backend.lists;

  for (int i = 0; i < 1000; ++i) {
    controller.PostDeviceChanged();
  }
  backend.Set({"a", "b"});
  ui.Drain();
  EXPECT_EQ(backend.lists - lists, 1);
  EXPECT_EQ(events, (Events{"arrival b", "change"}));

  events.clear();
  controller.OnDeviceChange = [this] {
    events.push_back("change");
    if (backend.present.size() == 3) {
      backend.Set({"a"});
      controller.PostDeviceChanged();
    }
  };
  backend.Set({"a", "b", "c"});
  controller.PostDeviceChanged();
  ui.Drain();
  EXPECT_EQ(backend.lists - lists, 1 + 2);
  EXPECT_EQ(events, (Events{"arrival c", "change", "removal c", "removal b", "change"}));
}

// A recheck ends its pass with a device change although nothing changed, so that the program
// can find again a device it let go of; it too coalesces with the notices around it.
TEST_F(ControllerTest, RecheckEndsItsPassWithADeviceChangeOnce) {
  backend.Set({"a"});
  controller.DeviceChanged();
  events.clear();
  const int lists = backend.lists;

  controller.PostDeviceChanged();
  controller.PostRecheck();
  controller.PostRecheck();
  ui.Drain();
  EXPECT_EQ(events, Events{"change"});
  EXPECT_EQ(backend.lists - lists, 1);

  events.clear();
  controller.DeviceChanged();  // the recheck was used up
  EXPECT_TRUE(events.empty());
}

TEST_F(ControllerTest, SamePathWithOtherIdsIsAnotherDevice) {
  backend.Set({"a"});
  controller.DeviceChanged();
  events.clear();
  backend.present[0].ProductID = 0x0002;
  controller.DeviceChanged();
  EXPECT_EQ(events, (Events{"removal a", "arrival a", "change"}));
}

TEST_F(ControllerTest, EnumerateVisitsPluggedInObjectsInListOrderAndStopsOnFalse) {
  backend.Set({"a", "b", "c", "d"});
  controller.DeviceChanged();
  Listed("a").CheckOut();
  backend.Set({"b", "c", "d"});
  controller.DeviceChanged();
  events.clear();

  EXPECT_EQ(controller.Enumerate(), 3);
  EXPECT_EQ(events, (Events{"enumerate b 1", "enumerate c 2", "enumerate d 3"}));

  events.clear();
  controller.OnEnumerate = [this](HidDevice& d, int) {
    events.push_back("enumerate " + d.Path());
    return d.Path() != "c";
  };
  EXPECT_EQ(controller.Enumerate(), 2);
  EXPECT_EQ(events, (Events{"enumerate b", "enumerate c"}));
}

TEST_F(ControllerTest, NotificationDuringAPassRunsAnotherPassAfterIt) {
  backend.Set({"a"});
  controller.OnArrival = [this](HidDevice& d) {
    events.push_back("arrival " + d.Path());
    if (d.Path() == "a") {
      // As if a handler's message box let a notification in.
      backend.Set({"a", "b"});
      controller.DeviceChanged();
      events.push_back("back in arrival a");
    }
  };
  controller.DeviceChanged();
  EXPECT_EQ(events, (Events{"arrival a", "back in arrival a", "change", "arrival b", "change"}));
}

TEST_F(ControllerTest, PostedPassesDoNothingOnceTheControllerIsGone) {
  QueuedUiThread queue;
  ScriptedBackend other;  // outlives the controller, so a pass that ran anyway shows here
  {
    HidDeviceController gone(other, queue);
    gone.Start();
    gone.PostDeviceChanged();
  }
  queue.Drain();  // must not touch the freed controller (sanitizer builds catch it)
  EXPECT_EQ(other.lists, 0);
}

struct CreateErrorCase {
  const char* name;
  bool handled;
  bool retry;
  bool identified_on_retry;
  bool throws;
  Events events;
};

class CreateError : public ControllerTest, public ::testing::WithParamInterface<CreateErrorCase> {};

TEST_P(CreateError, HandlerDecidesBetweenFailingSkippingAndRetrying) {
  const CreateErrorCase& c = GetParam();
  backend.Set({"a", "broken", "c"});
  backend.present[1].Identified = false;
  int raised = 0;
  controller.OnDeviceCreateError = [&](bool& Handled, bool& RetryCreate) {
    EXPECT_FALSE(Handled);
    EXPECT_FALSE(RetryCreate);
    events.push_back("create error");
    Handled = c.handled;
    RetryCreate = c.retry && raised++ == 0;
    if (RetryCreate && c.identified_on_retry) {
      backend.on_list = [this] { backend.present[1].Identified = true; };
    }
  };

  if (c.throws) {
    EXPECT_THROW(controller.DeviceChanged(), DeviceCreateError);
  } else {
    controller.DeviceChanged();
  }
  EXPECT_EQ(events, c.events);

  // A failed pass leaves the controller able to run the next one.
  backend.on_list = nullptr;
  backend.present[1].Identified = true;
  controller.DeviceChanged();
  EXPECT_NO_THROW(Listed("broken"));
}

INSTANTIATE_TEST_SUITE_P(
    Controller, CreateError,
    ::testing::Values(
        CreateErrorCase{"NotHandledEscapesThePass", false, false, false, true, {"create error"}},
        CreateErrorCase{"HandledSkipsTheDevice",
                        true,
                        false,
                        false,
                        false,
                        {"create error", "arrival a", "arrival c", "change"}},
        CreateErrorCase{"RetryBuildsItOnceIdentified",
                        true,
                        true,
                        true,
                        false,
                        {"create error", "arrival a", "arrival broken", "arrival c", "change"}},
        CreateErrorCase{"RetryStillBrokenAsksAgain",
                        true,
                        true,
                        false,
                        false,
                        {"create error", "create error", "arrival a", "arrival c", "change"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ControllerUnbound, PresentDeviceThatCannotBeBuiltFailsThePassWithoutAHandler) {
  ScriptedBackend backend;
  QueuedUiThread ui;
  HidDeviceController controller(backend, ui);
  backend.Set({"broken"});
  backend.present[0].Identified = false;
  EXPECT_THROW(controller.DeviceChanged(), DeviceCreateError);
}

}  // namespace
}  // namespace kr29::testing

namespace kr29::testing {
namespace {

// A handle whose device has gone: every read fails. Says when it is closed.
class GoneConnection : public HidConnection {
 public:
  explicit GoneConnection(std::promise<void>& closed) : closed_(closed) {}
  ~GoneConnection() override { closed_.set_value(); }
  int FeatureReportLength() override { return 25; }
  int SendFeatureReport(std::span<const std::uint8_t, kReportSize>) override { return -1; }
  int GetFeatureReport(std::span<std::uint8_t, kReportSize>) override { return -1; }
  int ReadInputReport(std::span<std::uint8_t>, int) override { return -1; }

 private:
  std::promise<void>& closed_;
};

// The kernel cannot give a node's number to a new device while a handle on the old one is
// open, so a reader must let go of its handle as soon as the device is gone, not when the
// program ends.
TEST(ReadThread, AReaderWhoseDeviceIsGoneClosesItsHandleAtOnce) {
  std::promise<void> closed;
  std::future<void> closing = closed.get_future();
  QueuedUiThread ui;
  InputReportReader reader(std::make_unique<GoneConnection>(closed), ui,
                           [](std::span<const std::uint8_t>) {});
  EXPECT_EQ(closing.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace kr29::testing
