/*
 * Turns local times with a UTC offset into ISO 8601 text and into seconds since 1970 UTC. Text is
 * checked and split into a LocalTime first, so both UtcSeconds overloads share one calculation.
 */
#include "journal/journal_time.h"

#include <array>
#include <cstdio>

namespace kr29 {

namespace {

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // Years are counted from March, which puts a leap day last: January 2026 belongs to 2025.
  year -= month <= 2 ? 1 : 0;
  // Division truncates toward zero, so negative years are shifted first: -1 gives era -1, keeping
  // year_of_era within 0 to 399.
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
}

// The number in text[at, at + digits), or nothing when those are not all digits.
std::optional<int> Number(std::string_view text, std::size_t at, std::size_t digits) {
  // The caller must have checked the text's length; nothing here does.
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') {
      return std::nullopt;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string Iso8601(const LocalTime& t) {
  // The sign is written separately, so -210 minutes becomes "-03:30" with no second minus.
  const int offset = t.OffsetMinutes < 0 ? -t.OffsetMinutes : t.OffsetMinutes;
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.Year,
                t.Month, t.Day, t.Hour, t.Minute, t.Second, t.OffsetMinutes < 0 ? '-' : '+',
                offset / 60, offset % 60);
  return text.data();
}

std::int64_t UtcSeconds(const LocalTime& t) {
  const std::int64_t days =
      DaysFromCivil(t.Year, static_cast<unsigned>(t.Month), static_cast<unsigned>(t.Day));
  // May go negative and so reach into the previous day: 01:00 at +03:00 gives -120.
  const std::int64_t minutes = std::int64_t{t.Hour} * 60 + t.Minute - t.OffsetMinutes;
  return days * 86400 + minutes * 60 + t.Second;
}

std::optional<std::int64_t> UtcSeconds(std::string_view text) {
  // 2026-12-21T23:05:12+03:00
  if (text.size() != 25 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || (text[19] != '+' && text[19] != '-') || text[22] != ':') {
    return std::nullopt;
  }
  const auto year = Number(text, 0, 4), month = Number(text, 5, 2), day = Number(text, 8, 2),
             hour = Number(text, 11, 2), minute = Number(text, 14, 2), second = Number(text, 17, 2),
             offset_hours = Number(text, 20, 2), offset_minutes = Number(text, 23, 2);
  if (!year || !month || !day || !hour || !minute || !second || !offset_hours || !offset_minutes ||
      *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    return std::nullopt;
  }
  // The sign covers hours and minutes alike: "-03:30" gives -210.
  const int offset = (*offset_hours * 60 + *offset_minutes) * (text[19] == '-' ? -1 : 1);
  return UtcSeconds(LocalTime{*year, *month, *day, *hour, *minute, *second, offset});
}

}  // namespace kr29
