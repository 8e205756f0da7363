#pragma once

#include "state/text.h"

namespace kr29 {

// The program's UTF-16 texts are Windows' wide strings as they stand.
static_assert(sizeof(wchar_t) == sizeof(char16_t));
inline const wchar_t* Wide(const Text& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

}  // namespace kr29
