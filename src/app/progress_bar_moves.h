#pragma once

#include <cstdint>

namespace kr29 {

// What a progress bar shows at the moment: its range, its value and its width in pixels.
struct ShownProgress {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
  std::int32_t value = 0;
  int width = 0;
};

// Whether `position` moves the bar to another column of its width. Handing a value to the
// bar costs it work even when nothing moves (a style query and a text formatting in Qt, a
// whole repaint in Wine's common controls), while an update moves it by one column in about
// eighteen blocks. The ends are always handed on, and so is anything while the bar has no
// width yet or its value lies outside its range.
constexpr bool MovesTheBar(const ShownProgress& bar, std::int32_t position) {
  if (position == bar.value) {
    return false;
  }
  if (position <= bar.minimum || position >= bar.maximum || bar.value < bar.minimum ||
      bar.value > bar.maximum || bar.width <= 0) {
    return true;
  }
  const auto column = [&bar](std::int32_t value) {
    return (std::int64_t{value} - bar.minimum) * bar.width /
           (std::int64_t{bar.maximum} - bar.minimum);
  };
  return column(position) != column(bar.value);
}

}  // namespace kr29
