#include "sim/demo/window_placement.h"

#include <gtest/gtest.h>

namespace kr29::testing {
namespace {

TEST(WindowPlacementTest, RightOfTheMainWindowElseLeftElseBelowElseAbove) {
  const ScreenRect screen{0, 0, 1920, 1080};
  const ScreenSize sim{240, 300};
  const struct {
    ScreenRect main;
    ScreenPoint place;
  } cases[] = {
      {{676, 436, 570, 230}, {1258, 436}},   // centred on a wide screen: to the right
      {{1300, 436, 570, 230}, {1048, 436}},  // no room on the right: to the left
      {{676, 900, 570, 230}, {1258, 780}},   // kept on the screen, still level beside it
      {{0, 100, 1800, 230}, {780, 342}},     // no room on either side: below
      {{0, 800, 1800, 230}, {780, 488}},     // nor below: above
  };
  for (const auto& c : cases) {
    const ScreenPoint place = PlaceBeside(c.main, sim, screen, 12);
    EXPECT_EQ(place, c.place) << c.main.Left << "," << c.main.Top;
    const ScreenRect placed{place.X, place.Y, sim.Width, sim.Height};
    EXPECT_FALSE(placed.Intersects(c.main));
    EXPECT_TRUE(screen.Contains(placed));
  }
  // Nowhere without overlap: to the right, as far as the screen goes.
  EXPECT_EQ(PlaceBeside({0, 0, 1900, 1000}, sim, screen, 12), (ScreenPoint{1680, 0}));
}

}  // namespace
}  // namespace kr29::testing
