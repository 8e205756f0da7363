/*
 * Checks HasGraphicalSession against a table of made-up environments, so the result does not
 * depend on the session the test runs in. A row's variables reach the function through a lookup
 * callback, and a mismatch prints that row's variables.
 */
#include "linux/desktop_session.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace kr29::testing {
namespace {

TEST(DesktopSessionTest, AGraphicalSessionIsADisplayServerOrAPlatformThatNeedsNone) {
  using Environment = std::map<std::string, std::string>;
  const struct {
    Environment environment;
    bool graphical;
  } cases[] = {
      {{}, false},
      {{{"DISPLAY", ":0"}}, true},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
      {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
      {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
      {{{"QT_QPA_PLATFORM", "vnc:size=800x600"}}, true},
      {{{"QT_QPA_PLATFORM", "xcb;offscreen"}}, true},
      {{{"QT_QPA_PLATFORM", "xcb"}}, false},
      {{{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ":99"}}, true},
      {{{"QT_QPA_PLATFORM", "offscreenx"}}, false},
  };
  for (const auto& c : cases) {
    // As with getenv, an absent variable gives nullptr and an empty one gives "", so the row with
    // both displays set to "" is a different case from the row with nothing set.
    const bool graphical = HasGraphicalSession([&](const char* name) -> const char* {
      const auto found = c.environment.find(name);
      return found == c.environment.end() ? nullptr : found->second.c_str();
    });
    std::string shown;
    for (const auto& [name, value] : c.environment) {
      shown += name + "=" + value + " ";
    }
    EXPECT_EQ(graphical, c.graphical) << shown;
  }
}

}  // namespace
}  // namespace kr29::testing
