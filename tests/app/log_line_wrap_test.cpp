/*
 * Wraps log lines with WrapLogLine and compares the rows it returns. The text measure is passed in
 * as a function, so the expected breaks follow from plain arithmetic and need no font.
 */
#include "app/log_line_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "state/text.h"

namespace kr29::testing {
namespace {

// Six pixels a character, as a fixed-width font would draw them.
int SixEach(const Text& text) {
  return 6 * static_cast<int>(text.size());
}

TEST(LogLineWrapTest, ShowsTheWholeLineInRowsThatFit) {
  const struct {
    const char* name;
    const char16_t* line;
    int width;
    std::vector<Text> rows;
  } cases[] = {
      {"fits, its trailing blank kept", u"Сбой записи 1 ", 162, {u"Сбой записи 1 "}},
      {"empty", u"", 162, {u""}},
      // 27 characters fill a row of 162 pixels exactly.
      {"the stop's instruction",
       u"Обновление прервано: прибор нужно прошить заново",
       162,
       {u"Обновление прервано: прибор", u"нужно прошить заново"}},
      {"a word wider than a row",
       u"журнал /home/technician/.local/state",
       60,
       {u"журнал", u"/home/tech", u"nician/.lo", u"cal/state"}},
      {"a row too narrow for one character", u"ab", 3, {u"a", u"b"}},
  };
  // At 60 pixels ten characters fit, so the path is cut after "/home/tech". The blank at a break
  // goes to neither row, and a row always takes at least one character, even at 3 pixels.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrapLogLine(c.line, c.width, SixEach), c.rows);
  }
}

}  // namespace
}  // namespace kr29::testing
