#include "app/platform.h"

namespace kr29 {

// A Windows program always runs on its desktop.
std::string MissingDesktop() {
  return "";
}

}  // namespace kr29
