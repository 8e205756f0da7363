#pragma once

#include "state/text.h"

namespace kr29 {

// An error's UTF-8 description as the program's text.
Text ErrorText(const char* what);

}  // namespace kr29
