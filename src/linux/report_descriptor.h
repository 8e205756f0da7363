#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace kr29 {

// The longest feature report a HID report descriptor declares, in bytes with the report ID
// byte counted (as a report buffer holds it, also when the device uses no report IDs).
// None when the descriptor declares no feature report or cannot be read to its end.
std::optional<int> LongestFeatureReport(std::span<const std::uint8_t> descriptor);

}  // namespace kr29
