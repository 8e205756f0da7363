/*
 * Runs callables through CallReportingErrors against a fake view and checks that a thrown value
 * ends as one error box instead of leaving the call.
 */
#include "app/reporting_call.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/fake_view.h"

namespace kr29::testing {
namespace {

TEST(ReportingCallTest, AnEscapingErrorBecomesOneErrorBoxAndTheCallerGoesOn) {
  VirtualClock clock;
  FakeView view(clock);
  bool ran = false;
  CallReportingErrors(view, [&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_TRUE(view.MessageBoxes.empty());

  CallReportingErrors(view, [] { throw std::runtime_error("Сбой: 7"); });
  CallReportingErrors(view, [] { throw 42; });
  ASSERT_EQ(view.MessageBoxes.size(), 2u);
  EXPECT_EQ(view.MessageBoxes[0].text, u"Сбой: 7");
  // The thrown int carries no message, so the test asks only for some text.
  EXPECT_FALSE(view.MessageBoxes[1].text.empty());
  for (const auto& box : view.MessageBoxes) {
    EXPECT_EQ(box.title, u"");
    EXPECT_EQ(box.icon, MessageIcon::Error);
  }
}

}  // namespace
}  // namespace kr29::testing
