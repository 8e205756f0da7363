#include "discovery/hid_attachment.h"

#include <gtest/gtest.h>

#include <memory>

#include "sim/backend/simulated_hid_backend.h"
#include "state/program_state.h"
#include "tests/support/fake_view.h"
#include "tests/support/queued_ui_thread.h"
#include "tests/support/virtual_clock.h"

namespace kr29::testing {
namespace {

// The attachment hears device changes through its backend alone: each burst of them runs one
// pass, and none reaches the program once the attachment is gone.
TEST(HidAttachmentTest, TheBackendsDeviceChangesRunPassesUntilTheAttachmentGoes) {
  VirtualClock clock;
  FakeView view(clock);
  ProgramState S;
  S.MForm = &view;
  S.SystemClock = &clock;
  QueuedUiThread ui;
  SimulatedHidBackend backend;
  auto attached = std::make_unique<HidAttachment>(backend, S, ui);
  ASSERT_EQ(S.HID, &attached->Controller());
  EXPECT_EQ(backend.Listings(), 0);  // the first pass runs from the loop
  ui.Drain();
  EXPECT_EQ(backend.Listings(), 1);

  backend.PlugDevice(0x046D, 0xC077);
  backend.PlugDevice(0x413C, 0x2113);
  ui.Drain();
  EXPECT_EQ(backend.Listings(), 2);
  EXPECT_EQ(S.HID->Devices().size(), 2u);

  attached.reset();
  EXPECT_EQ(S.HID, nullptr);
  backend.PlugDevice(0x046D, 0xC077);
  ui.Drain();
  EXPECT_EQ(backend.Listings(), 2);
}

}  // namespace
}  // namespace kr29::testing
