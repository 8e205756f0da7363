#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kr29 {

// A moment in the user's local time, with that zone's offset from UTC at the moment.
struct LocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  int OffsetMinutes = 0;
};

// The file the update journal is kept in, and the calendar clock its records are dated by.
// Each platform keeps it in the user's state folder; tests keep it in memory.
class JournalFile {
 public:
  virtual ~JournalFile() = default;
  // Appends `line` (one whole line, newline included) in a single write and returns once it
  // is on the disk, so that a crash later never costs it or an earlier line. A journal not
  // there yet is first created holding `header` alone. False, with `error` set, when the
  // line was not written.
  virtual bool Append(std::string_view header, std::string_view line, std::string& error) = 0;
  // The journal's whole text; empty when there is none yet; nothing when it cannot be read.
  virtual std::optional<std::string> ReadAll() = 0;
  // The journal's length in bytes and up to `size` of its bytes from `offset` on (fewer at its
  // end), so that a large journal is read a piece at a time: 0 and empty when there is none
  // yet; nothing when it cannot be read.
  virtual std::optional<std::uint64_t> Length() = 0;
  virtual std::optional<std::string> ReadAt(std::uint64_t offset, std::size_t size) = 0;
  // Where the journal is, as a user would look for it.
  virtual std::string Location() const = 0;
  // Tells this program's records apart from those of another copy writing at the same time.
  virtual std::string WriterId() const = 0;
  // The computer's name: a record written elsewhere (a journal brought along) is weaker
  // evidence of what an instrument here went through.
  virtual std::string Host() const = 0;
  virtual LocalTime Now() = 0;
};

}  // namespace kr29
