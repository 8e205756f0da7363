#include "app/log_line_wrap.h"

namespace kr29 {
namespace {

// The longest row that starts at `start` and fits: up to the last blank that lets it fit,
// else as many characters as fit, at least one.
std::size_t RowEnd(const Text& line, std::size_t start, int width,
                   const std::function<int(const Text&)>& width_of) {
  const auto fits = [&](std::size_t end) {
    return width_of(line.substr(start, end - start)) <= width;
  };
  if (fits(line.size())) {
    return line.size();
  }
  std::size_t end = line.size();
  while ((end = line.rfind(u' ', end - 1)) != Text::npos && end > start) {
    if (fits(end)) {
      return end;
    }
  }
  end = start + 1;
  while (end < line.size() && fits(end + 1)) {
    ++end;
  }
  return end;
}

}  // namespace

std::vector<Text> WrapLogLine(const Text& line, int width,
                              const std::function<int(const Text&)>& width_of) {
  std::vector<Text> rows;
  std::size_t start = 0;
  do {
    const std::size_t end = RowEnd(line, start, width, width_of);
    rows.push_back(line.substr(start, end - start));
    // The blank a row breaks at belongs to neither row.
    start = end < line.size() && line[end] == u' ' ? end + 1 : end;
  } while (start < line.size());
  return rows;
}

}  // namespace kr29
