#include "win32/console_escapes.h"

#include <charconv>

namespace kr29 {

namespace {

constexpr char kEscape = '\x1b';

// The step a whole control sequence (ESC '[' parameters final) stands for.
ConsoleStep StepOf(std::string_view sequence) {
  const std::string_view body = sequence.substr(2, sequence.size() - 3);
  switch (sequence.back()) {
    case 'A': {
      int lines = 1;
      if (!body.empty()) {
        const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), lines);
        if (error != std::errc{} || end != body.data() + body.size() || lines < 1) {
          break;
        }
      }
      return {ConsoleStep::Kind::CursorUp, {}, lines};
    }
    case 'J':
      if (body.empty() || body == "0") {
        return {ConsoleStep::Kind::ClearToEnd, {}, 0};
      }
      break;
    case 'l':
      if (body == "?25") {
        return {ConsoleStep::Kind::HideCursor, {}, 0};
      }
      break;
    case 'h':
      if (body == "?25") {
        return {ConsoleStep::Kind::ShowCursor, {}, 0};
      }
      break;
    default:
      break;
  }
  return {ConsoleStep::Kind::Text, sequence, 0};
}

// The length of the control sequence at the start of `text`; 0 when it is cut off.
std::size_t SequenceLength(std::string_view text) {
  if (text.size() < 2) {
    return 0;
  }
  if (text[1] != '[') {
    return 1;  // a lone escape byte: text
  }
  for (std::size_t i = 2; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0x40 && byte <= 0x7E) {
      return i + 1;
    }
    if (byte < 0x20 || byte > 0x3F) {
      return i;  // not a control sequence after all: what came so far is text
    }
  }
  return 0;
}

}  // namespace

std::size_t SplitConsoleSteps(std::string_view text, std::vector<ConsoleStep>& steps) {
  std::size_t taken = 0;
  while (taken < text.size()) {
    const std::size_t escape = text.find(kEscape, taken);
    if (escape != taken) {
      const std::size_t end = escape == std::string_view::npos ? text.size() : escape;
      steps.push_back({ConsoleStep::Kind::Text, text.substr(taken, end - taken), 0});
      taken = end;
      continue;
    }
    const std::size_t length = SequenceLength(text.substr(taken));
    if (length == 0) {
      break;
    }
    const std::string_view sequence = text.substr(taken, length);
    steps.push_back(sequence.size() >= 3 && sequence[1] == '[' && sequence.back() >= 0x40
                        ? StepOf(sequence)
                        : ConsoleStep{ConsoleStep::Kind::Text, sequence, 0});
    taken += length;
  }
  return taken;
}

}  // namespace kr29
