#pragma once

#include <string_view>

namespace kr29 {

// The image name of the instrument's companion measuring program.
inline constexpr std::string_view CompanionImageName = "Qalmo.exe";

// Forcibly ends every running process of this user whose image name is the companion's.
// Runs no command line; failures are ignored.
void EndCompanion();

}  // namespace kr29
