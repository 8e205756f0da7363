#include "app/terminal_board.h"

#include <gtest/gtest.h>

#include <sstream>

namespace kr29 {
namespace {

// Two instruments, one of them stopped, with events to print.
void Fill(RowBoard& board) {
  for (const char* port : {"1-4.1", "1-4.2"}) {
    const int slot = board.AddRow(port);
    board.Change(slot, [](BenchRow& row) {
      row.Serial = u"123456789ABC1032547698BA";
      row.Firmware = u"F1.10";
      row.Battery = u"3950мВ";
      row.Blocks = 3461;
      row.Writing = true;
    });
  }
  board.Change(2, [](BenchRow& row) {
    row.Writing = false;
    row.Result = SlotResult::BlockFailed;
    row.ResultText = u"Сбой записи 1 ";
  });
  board.Tell({BenchEvent::Kind::Log, 2, u"Сбой записи 1 ", {}});
  board.Tell({BenchEvent::Kind::End, 2, u"Сбой записи 1 ", {}});
}

std::string Printed(BoardStyle style, int width) {
  RowBoard board;
  Fill(board);
  std::ostringstream out;
  TerminalBoard terminal(
      board, style, out, [width] { return width; },
      [] { return std::string("2026-12-21T22:50:03+03:00"); });
  terminal.Finish(Summarize(board.Rows()));
  return out.str();
}

// What a terminal shows of it: escape sequences taken out, one entry per line.
std::vector<std::string> ShownLines(const std::string& printed) {
  std::vector<std::string> lines{""};
  for (std::size_t i = 0; i < printed.size(); ++i) {
    if (printed[i] == '\x1b') {
      i = printed.find_first_of("AJhl", i);  // the sequences the board writes end so
    } else if (printed[i] == '\n') {
      lines.emplace_back();
    } else if (printed[i] != '\r') {
      lines.back() += printed[i];
    }
  }
  return lines;
}

int Characters(const std::string& text) {
  int count = 0;
  for (const char byte : text) {
    count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
  }
  return count;
}

// A 40-column terminal never wraps a line, and the cursor comes back at the end.
TEST(TerminalBoard, LiveLinesFitTheTerminalAndTheCursorIsShownAgain) {
  const std::string printed = Printed(BoardStyle::Live, 40);
  EXPECT_TRUE(printed.starts_with("\x1b[?25l")) << printed;
  EXPECT_TRUE(printed.ends_with("\x1b[?25h")) << printed;
  const std::vector<std::string> lines = ShownLines(printed);
  for (const std::string& line : lines) {
    EXPECT_LE(Characters(line), 39) << line;
  }
  // The log lines above the rows, then the header, both rows and the summary.
  EXPECT_TRUE(lines.front().starts_with("22:50:03 1-4.2 Сбой записи 1")) << lines.front();
  EXPECT_NE(printed.find(" 1-4.1 "), std::string::npos);
}

TEST(TerminalBoard, PlainAndJsonLinesHoldNoEscapeByte) {
  for (const BoardStyle style : {BoardStyle::Plain, BoardStyle::Json}) {
    const std::string printed = Printed(style, 40);
    EXPECT_EQ(printed.find('\x1b'), std::string::npos) << printed;
    EXPECT_NE(printed.find("1-4.2"), std::string::npos) << printed;
  }
  EXPECT_NE(Printed(BoardStyle::Plain, 40)
                .find("2026-12-21T22:50:03+03:00 1-4.2 итог: ПРЕРВАНО: Сбой записи 1 : прибор "
                      "нужно прошить заново (3461 блоков)\n"),
            std::string::npos);
  EXPECT_NE(Printed(BoardStyle::Json, 40).find("\"result\":\"block-failed\""), std::string::npos);
}

}  // namespace
}  // namespace kr29
