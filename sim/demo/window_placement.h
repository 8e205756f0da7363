#pragma once

namespace kr29 {

// Screen positions in pixels, as either shell's windows report them.
struct ScreenPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const ScreenPoint&) const = default;
};

struct ScreenSize {
  int Width = 0;
  int Height = 0;
};

struct ScreenRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  // The first column and row past the rectangle.
  int Right() const { return Left + Width; }
  int Bottom() const { return Top + Height; }
  bool Contains(const ScreenRect& other) const {
    return other.Left >= Left && other.Top >= Top && other.Right() <= Right() &&
           other.Bottom() <= Bottom();
  }
  bool Intersects(const ScreenRect& other) const {
    return other.Left < Right() && Left < other.Right() && other.Top < Bottom() &&
           Top < other.Bottom();
  }
};

// Where a window whose frame has `size` goes beside `main_frame` on `screen`, `gap` pixels
// apart: to its right, else to its left, else below, else above, whichever first fits on
// the screen. Where none does, to the right, kept on the screen as far as it goes.
ScreenPoint PlaceBeside(const ScreenRect& main_frame, const ScreenSize& size,
                        const ScreenRect& screen, int gap);

}  // namespace kr29
