#pragma once

#include <string>

namespace kr29 {

// Every text the user sees is held as UTF-16, so that lengths and characters
// (including U+0000 from a device reply) are counted the way the window shows them.
using Text = std::u16string;

}  // namespace kr29
