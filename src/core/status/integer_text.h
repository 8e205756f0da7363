#pragma once

#include <cstdint>
#include <optional>

#include "state/text.h"

namespace kr29 {

// Reads a whole text as a signed 32-bit integer: leading blanks, an optional sign, then
// decimal digits or "$", "x", "X", "0x", "0X" and hexadecimal digits. U+0000 ends the
// text. Nothing when anything else is found, the digits are missing or out of range.
std::optional<std::int32_t> TextToInteger(const Text& text);

}  // namespace kr29
