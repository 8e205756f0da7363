#include "linux/desktop_session.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/platform.h"
#include "linux/display_reach.h"

namespace kr29 {

namespace {

bool IsSet(const std::function<const char*(const char*)>& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && *value != '\0';
}

// Whether QT_QPA_PLATFORM names a platform that opens no display (offscreen and the like).
bool NeedsNoDisplay(const std::function<const char*(const char*)>& environment) {
  static constexpr std::array<std::string_view, 7> kNoDisplayNeeded = {
      "offscreen", "minimal", "minimalegl", "linuxfb", "eglfs", "vnc", "vkkhrdisplay"};
  // A list of platforms to try, each with its own ":options".
  std::string_view platforms =
      IsSet(environment, "QT_QPA_PLATFORM") ? environment("QT_QPA_PLATFORM") : "";
  while (!platforms.empty()) {
    const std::string_view entry = platforms.substr(0, platforms.find(';'));
    platforms.remove_prefix(std::min(platforms.size(), entry.size() + 1));
    const std::string_view name = entry.substr(0, entry.find(':'));
    for (std::string_view headless : kNoDisplayNeeded) {
      if (name == headless) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool HasGraphicalSession(const std::function<const char*(const char*)>& environment) {
  return NeedsNoDisplay(environment) || IsSet(environment, "DISPLAY") ||
         IsSet(environment, "WAYLAND_DISPLAY");
}

std::string MissingDesktop() {
  if (!HasGraphicalSession(std::getenv)) {
    return "neither DISPLAY nor WAYLAND_DISPLAY is set";
  }
  // The toolkit ends the process on a display it cannot open: asked before it starts.
  return NeedsNoDisplay(std::getenv) ? "" : UnreachableDisplays(std::getenv);
}

}  // namespace kr29
