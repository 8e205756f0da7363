#include "status/integer_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "tests/support/fake_view.h"

namespace {

using kr29::Text;
using kr29::TextToInteger;

struct Case {
  Text text;
  std::optional<std::int32_t> value;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << '"' << kr29::testing::Utf8(c.text) << '"';
}

class TextToIntegerCases : public ::testing::TestWithParam<Case> {};

TEST_P(TextToIntegerCases, ReadsOrRefuses) {
  EXPECT_EQ(TextToInteger(GetParam().text), GetParam().value)
      << "text \"" << kr29::testing::Utf8(GetParam().text) << "\"";
}

INSTANTIATE_TEST_SUITE_P(Table, TextToIntegerCases,
                         ::testing::Values(
                             // Decimal, with blanks and signs.
                             Case{u"123", 123}, Case{u" 12", 12}, Case{u"   7", 7}, Case{u"+5", 5},
                             Case{u"-5", -5}, Case{u" -0", 0}, Case{u"007", 7},
                             // Hexadecimal prefixes, both cases of digits.
                             Case{u"$1F", 0x1F}, Case{u"x1f", 0x1F}, Case{u"X10", 0x10},
                             Case{u"0x1A", 0x1A}, Case{u"0XfF", 0xFF}, Case{u"-$10", -16},
                             // U+0000 ends the text; what follows is not looked at.
                             Case{Text(u"1\0\0", 3), 1}, Case{Text(u"12\0z", 4), 12},
                             Case{Text(u"\0\0\0", 3), {}}, Case{Text(u"1\0", 2) + u"x", 1},
                             // Refused: no digits, a stray character, a blank after the digits.
                             Case{u"", {}}, Case{u"   ", {}}, Case{u"+", {}}, Case{u"-", {}},
                             Case{u"$", {}}, Case{u"0x", {}}, Case{u"x", {}}, Case{u"1.2", {}},
                             Case{u"12 ", {}}, Case{u"1 2", {}}, Case{u"\u00FF\u00FF\u00FF", {}},
                             Case{u"\t12", {}}, Case{u"1G", {}}, Case{u"$G", {}}, Case{u"+-1", {}},
                             Case{u"--1", {}}, Case{u"0x-1", {}},
                             // Only U+0020 counts as a blank.
                             Case{u"\u00A012", {}},
                             // A 32-bit range.
                             Case{u"2147483647", 2147483647}, Case{u"-2147483648", INT32_MIN},
                             Case{u"2147483648", {}}, Case{u"$FFFFFFFF", {}}));

}  // namespace
