#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ports/journal_file.h"

namespace kr29 {

// "2026-12-21T23:05:12+03:00".
std::string Iso8601(const LocalTime& time);

// Seconds since 1970 in UTC, so that moments written in different zones compare.
std::int64_t UtcSeconds(const LocalTime& time);
// The same of a text as Iso8601 writes it; nothing for any other text.
std::optional<std::int64_t> UtcSeconds(std::string_view iso8601);

}  // namespace kr29
