/*
 * Converts UTF-8 to Text through a wide string, unit by unit.
 */
#include "app/platform.h"

#include <string>

#include "win32/wide_text.h"

namespace kr29 {

Text ErrorText(const char* what) {
  const std::wstring wide = FromUtf8(what);
  return Text(wide.begin(), wide.end());
}

}  // namespace kr29
