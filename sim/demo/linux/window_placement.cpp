/*
 * Tries four places around the main window in a fixed order and takes the first that fits whole.
 */
#include "sim/demo/linux/window_placement.h"

#include <algorithm>

namespace kr29 {

QPoint PlaceBeside(const QRect& main_frame, const QSize& size, const QRect& screen, int gap) {
  // Beside: level with the main window's top, as far as the screen lets it.
  const int level = std::clamp(main_frame.top(), screen.top(),
                               std::max(screen.top(), screen.bottom() + 1 - size.height()));
  const int centred = main_frame.left() + (main_frame.width() - size.width()) / 2;
  // QRect::right() is the last column inside, hence the + 1: a frame at 100, 800 wide, with a gap
  // of 12 gives 899 + 1 + 12 = 912.
  const QPoint right(main_frame.right() + 1 + gap, level);
  const QPoint candidates[] = {
      right,
      {main_frame.left() - gap - size.width(), level},
      {centred, main_frame.bottom() + 1 + gap},
      {centred, main_frame.top() - gap - size.height()},
  };
  for (const QPoint& place : candidates) {
    if (screen.contains(QRect(place, size))) {
      return place;
    }
  }
  return {std::min(right.x(), std::max(screen.left(), screen.right() + 1 - size.width())), level};
}

}  // namespace kr29
