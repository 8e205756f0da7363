#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace kr29 {

// Where a window whose frame has `size` goes beside `main_frame` on `screen`, `gap` pixels
// apart: to its right, else to its left, else below, else above, whichever first fits on
// the screen. Where none does, to the right, kept on the screen as far as it goes.
QPoint PlaceBeside(const QRect& main_frame, const QSize& size, const QRect& screen, int gap);

}  // namespace kr29
