#include "win32/console_output.h"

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
  console_ =
      handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE && GetConsoleMode(handle_, &mode_) != 0;
}

ConsoleOutput::~ConsoleOutput() {
  sync();
  if (mode_changed_) {
    SetConsoleMode(handle_, mode_);
  }
}

bool ConsoleOutput::EnableVirtualTerminal() {
  if (!console_) {
    return false;
  }
  if ((mode_ & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0) {
    return true;
  }
  mode_changed_ = SetConsoleMode(handle_, mode_ | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
  return mode_changed_;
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
  const std::size_t whole = pending_.size() - CutCharacterBytes(pending_);
  if (whole == 0) {
    return 0;
  }
  const std::string text = pending_.substr(0, whole);
  pending_.erase(0, whole);
  DWORD written = 0;
  if (console_) {
    const std::wstring wide = FromUtf8(text);
    return WriteConsoleW(handle_, wide.data(), static_cast<DWORD>(wide.size()), &written,
                         nullptr) != 0
               ? 0
               : -1;
  }
  return WriteFile(handle_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0
             ? 0
             : -1;
}

}  // namespace kr29
