#include "win32/console_output.h"

#include <algorithm>
#include <vector>

#include "win32/wide_text.h"

namespace kr29 {

namespace {

// How many bytes at the end of `text` begin a UTF-8 character that is not complete yet.
std::size_t CutCharacterBytes(const std::string& text) {
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    const auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) != 0x80) {
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
      return length > back ? back : 0;
    }
  }
  return 0;
}

}  // namespace

ConsoleOutput::ConsoleOutput(DWORD which) : handle_(GetStdHandle(which)), stream_(this) {
  DWORD mode = 0;
  console_ =
      handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode) != 0;
}

ConsoleOutput::~ConsoleOutput() {
  sync();
}

int ConsoleOutput::Width() const {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (console_ && GetConsoleScreenBufferInfo(handle_, &info) != 0) {
    return info.srWindow.Right - info.srWindow.Left + 1;
  }
  return 80;
}

ConsoleOutput::int_type ConsoleOutput::overflow(int_type c) {
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    pending_.push_back(traits_type::to_char_type(c));
  }
  return traits_type::not_eof(c);
}

std::streamsize ConsoleOutput::xsputn(const char* text, std::streamsize count) {
  pending_.append(text, static_cast<std::size_t>(count));
  return count;
}

int ConsoleOutput::sync() {
  const std::string_view whole(pending_.data(), pending_.size() - CutCharacterBytes(pending_));
  if (whole.empty()) {
    return 0;
  }
  DWORD written = 0;
  if (!console_) {
    const bool ok =
        WriteFile(handle_, whole.data(), static_cast<DWORD>(whole.size()), &written, nullptr) != 0;
    pending_.erase(0, whole.size());
    return ok ? 0 : -1;
  }
  std::vector<ConsoleStep> steps;
  const std::size_t taken = SplitConsoleSteps(whole, steps);
  bool ok = true;
  for (const ConsoleStep& step : steps) {
    ok = CarryOut(step) && ok;
  }
  pending_.erase(0, taken);
  return ok ? 0 : -1;
}

bool ConsoleOutput::CarryOut(const ConsoleStep& step) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  switch (step.Type) {
    case ConsoleStep::Kind::Text: {
      const std::wstring wide = FromUtf8(std::string(step.Text));
      DWORD written = 0;
      return WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written,
                           nullptr) != 0;
    }
    case ConsoleStep::Kind::CursorUp: {
      if (GetConsoleScreenBufferInfo(handle_, &info) == 0) {
        return false;
      }
      COORD at = info.dwCursorPosition;
      moved_up_from_ = at.Y;
      at.Y = static_cast<SHORT>(std::max(0, at.Y - step.Lines));
      return SetConsoleCursorPosition(handle_, at) != 0;
    }
    case ConsoleStep::Kind::ClearToEnd:
      return ClearToEnd();
    case ConsoleStep::Kind::HideCursor:
      return ShowCursor(false);
    case ConsoleStep::Kind::ShowCursor:
      return ShowCursor(true);
  }
  return false;
}

// From the cursor to the end of the rows drawn last (or of the window): not the whole buffer,
// thousands of lines on Windows, at every frame.
bool ConsoleOutput::ClearToEnd() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(handle_, &info) == 0) {
    return false;
  }
  const COORD at = info.dwCursorPosition;
  const int last_line =
      std::min<int>(info.dwSize.Y - 1, std::max<int>(moved_up_from_, info.srWindow.Bottom));
  moved_up_from_ = -1;
  if (last_line < at.Y) {
    return true;
  }
  const auto cells = static_cast<DWORD>((last_line - at.Y + 1) * info.dwSize.X - at.X);
  DWORD done = 0;
  return FillConsoleOutputCharacterW(handle_, L' ', cells, at, &done) != 0 &&
         FillConsoleOutputAttribute(handle_, info.wAttributes, cells, at, &done) != 0;
}

bool ConsoleOutput::ShowCursor(bool shown) {
  CONSOLE_CURSOR_INFO cursor{};
  if (GetConsoleCursorInfo(handle_, &cursor) == 0) {
    return false;
  }
  cursor.bVisible = shown ? TRUE : FALSE;
  return SetConsoleCursorInfo(handle_, &cursor) != 0;
}

}  // namespace kr29
