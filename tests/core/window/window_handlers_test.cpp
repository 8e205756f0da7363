/*
 * Calls the window's event handlers directly on a ProgramState whose MForm is a fake view, so no
 * real window or device is needed. The fake records the calls made on it, which lets a test check
 * both what a handler did and that it did nothing more.
 */
#include "window/window_handlers.h"

#include <gtest/gtest.h>

#include "tests/support/fake_view.h"

namespace kr29::testing {
namespace {

class WindowHandlersTest : public ::testing::Test {
 protected:
  WindowHandlersTest() : view(clock) { S.MForm = &view; }
  VirtualClock clock;
  FakeView view;
  ProgramState S;
};

TEST_F(WindowHandlersTest, FormCreateEndsTheCompanionThenSetsTheStartUpTitle) {
  S.SerialRead = true;
  int companion_ends = 0;
  // Starts at 99 so that the 0 expected below can only come from the callback itself, run before
  // the first call on the window.
  std::size_t view_calls_before_end = 99;
  FormCreate(S, [&] {
    ++companion_ends;
    view_calls_before_end = view.Calls.size();
  });
  EXPECT_EQ(companion_ends, 1);
  EXPECT_EQ(view_calls_before_end, 0u);
  EXPECT_FALSE(S.SerialRead);
  EXPECT_EQ(S.ModelText, u"Прошивка версии F1.23 для КР29");
  EXPECT_EQ(view.Caption, S.ModelText);
  // No device work and nothing else on the window.
  EXPECT_EQ(view.Calls.size(), 1u);
  EXPECT_TRUE(view.Log.empty());
}

TEST_F(WindowHandlersTest, FormCloseOnlyDropsTheDevice) {
  S.CurrentDevice = reinterpret_cast<HidDevice*>(&S);  // any non-null reference
  S.SerialRead = true;
  FormClose(S);
  EXPECT_EQ(S.CurrentDevice, nullptr);
  EXPECT_TRUE(S.SerialRead);
  EXPECT_TRUE(view.Calls.empty());
}

TEST_F(WindowHandlersTest, Button1ClickClearsTheLog) {
  view.AppendLog(u"строка");
  Button1Click(S);
  EXPECT_TRUE(view.Log.empty());
  EXPECT_EQ(view.Calls.back(), "ClearLog()");
}

}  // namespace
}  // namespace kr29::testing
