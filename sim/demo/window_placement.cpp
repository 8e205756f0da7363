/*
 * Tries four places beside the main window in turn, with rectangles whose far edges are exclusive,
 * and falls back to one that may overlap it.
 */
#include "sim/demo/window_placement.h"

#include <algorithm>

namespace kr29 {

ScreenPoint PlaceBeside(const ScreenRect& main_frame, const ScreenSize& size,
                        const ScreenRect& screen, int gap) {
  // Beside: level with the main window's top, as far as the screen lets it.
  const int level =
      std::clamp(main_frame.Top, screen.Top, std::max(screen.Top, screen.Bottom() - size.Height));
  const int centred = main_frame.Left + (main_frame.Width - size.Width) / 2;
  const ScreenPoint right{main_frame.Right() + gap, level};
  const ScreenPoint candidates[] = {
      right,
      {main_frame.Left - gap - size.Width, level},
      {centred, main_frame.Bottom() + gap},
      {centred, main_frame.Top - gap - size.Height},
  };
  for (const ScreenPoint& place : candidates) {
    if (screen.Contains({place.X, place.Y, size.Width, size.Height})) {
      return place;
    }
  }
  // On a screen 1000 wide from 0, a window 240 wide whose right-hand place is 912 moves back to
  // 760. For a window wider than the screen the limit is the screen's left edge.
  return {std::min(right.X, std::max(screen.Left, screen.Right() - size.Width)), level};
}

}  // namespace kr29
