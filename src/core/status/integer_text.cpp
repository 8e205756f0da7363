/*
 * Turns text into a number in one forward pass: blanks, sign and base prefix are consumed in that
 * order, then the remaining characters are folded into a 64-bit value through DigitValue.
 */
#include "status/integer_text.h"

namespace kr29 {

namespace {

int DigitValue(char16_t c, int base) {
  int value = -1;
  if (c >= u'0' && c <= u'9') {
    value = c - u'0';
  } else if (c >= u'a' && c <= u'f') {
    value = c - u'a' + 10;
  } else if (c >= u'A' && c <= u'F') {
    value = c - u'A' + 10;
  }
  // Letters get a value in either base, so this test is what rejects them in decimal: 'a' is 10,
  // which is not below 10.
  return value < base ? value : -1;
}

}  // namespace

std::optional<std::int32_t> TextToInteger(const Text& text) {
  // A device reply may carry U+0000; the text ends there.
  const std::u16string_view all(text);
  const std::u16string_view s = all.substr(0, all.find(u'\0'));
  std::size_t i = 0;
  while (i < s.size() && s[i] == u' ') {
    ++i;
  }
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    negative = s[i] == u'-';
    ++i;
  }
  int base = 10;
  if (i < s.size() && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i == s.size()) {
    return std::nullopt;
  }
  // The negative side reaches one further: "-2147483648" is accepted, "2147483648" and "$80000000"
  // are not. Checking after each digit also keeps the 64-bit value from overflowing.
  const std::int64_t limit = negative ? std::int64_t{INT32_MAX} + 1 : INT32_MAX;
  std::int64_t value = 0;
  for (; i < s.size(); ++i) {
    int digit = DigitValue(s[i], base);
    if (digit < 0) {
      return std::nullopt;
    }
    value = value * base + digit;
    if (value > limit) {
      return std::nullopt;
    }
  }
  return static_cast<std::int32_t>(negative ? -value : value);
}

}  // namespace kr29
