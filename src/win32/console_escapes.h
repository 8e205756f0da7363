#pragma once

#include <string_view>
#include <vector>

namespace kr29 {

// A piece of text on its way to a console: plain text, or one of the few escape sequences the
// bench's live rows use, to be carried out through the console's own calls.
struct ConsoleStep {
  enum class Kind { Text, CursorUp, ClearToEnd, HideCursor, ShowCursor };
  Kind Type = Kind::Text;
  std::string_view Text;  // for Text: the bytes, and for any other sequence unknown here
  int Lines = 0;          // for CursorUp
};

// Splits `text` into steps. A sequence not known here stays in the text as it is. Returns how
// many bytes were taken: an escape sequence cut off at the end waits for the rest.
std::size_t SplitConsoleSteps(std::string_view text, std::vector<ConsoleStep>& steps);

}  // namespace kr29
