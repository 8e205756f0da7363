/*
 * Writes `out` to stdout, then `err` to stderr, flushing each, adding no newline.
 */
#include "app/platform.h"

#include <iostream>

namespace kr29 {

void SayBeforeWindow(std::string_view /*program*/, const std::string& out, const std::string& err) {
  std::cout << out << std::flush;
  std::cerr << err << std::flush;
}

}  // namespace kr29
