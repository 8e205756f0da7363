#pragma once

#include <functional>

namespace kr29 {

// Whether the toolkit can open a window: a display server named in DISPLAY or
// WAYLAND_DISPLAY, or a QT_QPA_PLATFORM that needs none (offscreen and the like).
bool HasGraphicalSession(const std::function<const char*(const char*)>& environment);

}  // namespace kr29
