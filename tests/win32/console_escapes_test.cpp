#include "win32/console_escapes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kr29 {
namespace {

// The steps as one text: a move as <up N>, the others by name, text as it is.
std::string Described(const std::vector<ConsoleStep>& steps) {
  std::string out;
  for (const ConsoleStep& step : steps) {
    switch (step.Type) {
      case ConsoleStep::Kind::Text:
        out += step.Text;
        break;
      case ConsoleStep::Kind::CursorUp:
        out += "<up " + std::to_string(step.Lines) + ">";
        break;
      case ConsoleStep::Kind::ClearToEnd:
        out += "<clear>";
        break;
      case ConsoleStep::Kind::HideCursor:
        out += "<hide>";
        break;
      case ConsoleStep::Kind::ShowCursor:
        out += "<show>";
        break;
    }
  }
  return out;
}

TEST(ConsoleSteps, CarryTheLiveRowsSequencesAndLeaveEverythingElseAsText) {
  struct Case {
    std::string text;
    std::string steps;
    std::size_t taken;
  };
  const Case cases[] = {
      {"\x1b[?25l", "<hide>", 6},
      {"\x1b[5A\r\x1b[Jrow 1\nrow 2\n", "<up 5>\r<clear>row 1\nrow 2\n", 20},
      {"\x1b[A\x1b[0J\x1b[?25h", "<up 1><clear><show>", 13},
      {"Порт\x1b[12A", "Порт<up 12>", 13},
      // Sequences of other meanings pass through untouched.
      {"\x1b[2J\x1b[31m\x1b[0A", "\x1b[2J\x1b[31m\x1b[0A", 13},
      // A lone escape byte, and one not followed by a sequence, are text.
      {"a\x1bz", "a\x1bz", 3},
      {"\x1b[\n", "\x1b[\n", 3},
      // Cut off at the end: the sequence waits for its other bytes.
      {"row\x1b[1", "row", 3},
      {"row\x1b", "row", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<ConsoleStep> steps;
    EXPECT_EQ(SplitConsoleSteps(c.text, steps), c.taken);
    EXPECT_EQ(Described(steps), c.steps);
  }
}

}  // namespace
}  // namespace kr29
