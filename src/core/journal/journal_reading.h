#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal_format.h"
#include "ports/journal_file.h"

namespace kr29 {

// A journal is read a piece at a time, so that one of any size costs a bounded memory. Only
// whole lines count: a torn last line (a crash or power loss mid-write) is passed over, and so
// is a line too long to be a record.
inline constexpr std::uint64_t WholeJournal = std::numeric_limits<std::uint64_t>::max();

// Hands `each` the journal's lines, newest first, until it returns false or `max_bytes` from
// the journal's end have been read. False when the journal cannot be read.
bool EachLineFromTheEnd(JournalFile& file, std::uint64_t max_bytes,
                        const std::function<bool(std::string_view line)>& each);
// Hands `each` every line, oldest first.
bool EachLine(JournalFile& file, const std::function<void(std::string_view line)>& each);

// Which lines a reader wants.
struct JournalFilter {
  std::string Serial;       // empty: every instrument's
  bool ClosedOnly = false;  // only the lines that closed an update: one per update
  bool Keeps(const JournalRecord& record) const;
  // Cheaply, before the line is parsed: whether it may be one that Keeps.
  bool MayKeep(std::string_view line) const;
};

// The journal's latest line of the instrument `serial`, looked for in the last `max_bytes`.
// Nothing, with `readable` true, when there is none.
std::optional<JournalRecord> LatestRecordOf(JournalFile& file, const std::string& serial,
                                            std::uint64_t max_bytes, bool& readable);

// The last `count` records that `filter` keeps, oldest first, each as its latest kept line
// has it. Nothing when the journal cannot be read.
std::optional<std::vector<JournalRecord>> LastRecords(JournalFile& file,
                                                      const JournalFilter& filter,
                                                      std::size_t count);

}  // namespace kr29
