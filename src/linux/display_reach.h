#pragma once

#include <functional>
#include <string>

namespace kr29 {

// Why none of the display servers named in DISPLAY and WAYLAND_DISPLAY can be reached, as a
// short clause for a message ("DISPLAY=:127 does not answer"); empty when one of them can be
// used: the X server answers the toolkit's own connection within a few seconds, or the Wayland
// compositor takes a connection. The toolkit aborts the process on a display it cannot open,
// and waits without end on one that never answers, so this is asked before it starts.
std::string UnreachableDisplays(const std::function<const char*(const char*)>& environment);

}  // namespace kr29
