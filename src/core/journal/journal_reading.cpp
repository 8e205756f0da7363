/*
 * Reads a journal in pieces of up to 64 KB and hands its whole lines to a callback, from either
 * end. The record searches run on the backward reader: a cheap substring test drops most foreign
 * lines, the rest are parsed and checked against the filter, and the first line found for a record
 * is its latest. The length is taken once at the start, so lines added during a read are not seen.
 * The views given to a callback point into a working buffer and hold only during the call.
 */
#include "journal/journal_reading.h"

#include <algorithm>
#include <set>
#include <utility>

namespace kr29 {

namespace {

constexpr std::size_t kPieceBytes = std::size_t{64} * 1024;
// No record comes near it; past it a "line" is noise, and is not kept in memory.
constexpr std::size_t kMaxLineBytes = std::size_t{64} * 1024;

std::string_view WithoutCr(std::string_view line) {
  if (line.ends_with('\r')) {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace

bool EachLineFromTheEnd(JournalFile& file, std::uint64_t max_bytes,
                        const std::function<bool(std::string_view)>& each) {
  const std::optional<std::uint64_t> length = file.Length();
  if (!length) {
    return false;
  }
  // With 100 bytes and a limit of 30, reading stops at byte 70. A line that begins at or before
  // byte 70 is not handed out, as no newline ahead of it has been read.
  const std::uint64_t stop = *length > max_bytes ? *length - max_bytes : 0;
  std::uint64_t start = *length;
  // From `start` on: the head of a line whose beginning is still to be read, then whole lines
  // once `ends_whole`; before that, the end of a torn or overlong line, to be dropped.
  std::string buffer;
  bool ends_whole = false;
  while (start > stop) {
    const std::uint64_t from = std::max(stop, start > kPieceBytes ? start - kPieceBytes : 0);
    const std::optional<std::string> piece = file.ReadAt(from, start - from);
    if (!piece || piece->size() != start - from) {
      return false;  // unreadable, or cut shorter while being read
    }
    start = from;
    buffer.insert(0, *piece);
    if (!ends_whole) {
      const std::size_t last = buffer.rfind('\n');
      if (last == std::string::npos) {
        buffer.clear();
        continue;
      }
      // What follows the last newline is a torn or overlong line's end; from here on the buffer
      // always ends with a newline.
      buffer.resize(last + 1);
      ends_whole = true;
    }
    // Every line that begins inside the buffer, newest first.
    std::size_t end = buffer.size() - 1;
    // In "b\nc\nd\n" this hands out d, then c, and stops with end at b's newline. The test for 0
    // matters: end - 1 would wrap round, and rfind would find the same newline again.
    for (std::size_t before = end == 0 ? std::string::npos : buffer.rfind('\n', end - 1);
         before != std::string::npos;
         before = end == 0 ? std::string::npos : buffer.rfind('\n', end - 1)) {
      // Being stopped by the callback counts as a successful read.
      if (!each(WithoutCr(std::string_view(buffer).substr(before + 1, end - before - 1)))) {
        return true;
      }
      end = before;
    }
    // The unfinished head keeps its newline, so that the next piece, put in front, completes it.
    buffer.resize(end + 1);
    if (buffer.size() > kMaxLineBytes) {
      buffer.clear();
      // The rest of the overlong line is now skipped as a torn end is, back to the newline before
      // it.
      ends_whole = false;
    }
  }
  // The journal's first line has no newline ahead of it, so the loop above leaves it in the
  // buffer.
  if (start == 0 && ends_whole) {
    each(WithoutCr(std::string_view(buffer).substr(0, buffer.size() - 1)));
  }
  return true;
}

bool EachLine(JournalFile& file, const std::function<void(std::string_view)>& each) {
  const std::optional<std::uint64_t> length = file.Length();
  if (!length) {
    return false;
  }
  std::string buffer;  // the head of a line whose end is still to be read
  bool overlong = false;
  for (std::uint64_t at = 0; at < *length;) {
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(kPieceBytes, *length - at));
    const std::optional<std::string> piece = file.ReadAt(at, size);
    if (!piece || piece->size() != size) {
      return false;
    }
    at += size;
    std::string_view rest(*piece);
    for (std::size_t end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
      if (!overlong) {
        buffer.append(rest.substr(0, end));
        each(WithoutCr(buffer));
      }
      buffer.clear();
      // The newline of an overlong line only ends the skipping; the line after it is handed out as
      // usual.
      overlong = false;
      rest.remove_prefix(end + 1);
    }
    buffer.append(rest);
    if (buffer.size() > kMaxLineBytes) {
      buffer.clear();
      overlong = true;
    }
  }
  // Text still in the buffer has no newline and is dropped as a torn line.
  return true;
}

bool JournalFilter::Keeps(const JournalRecord& record) const {
  return (Serial.empty() || record.Serial == Serial) &&
         (!ClosedOnly || record.Event == EventClosed);
}

// The serial may turn up in another column, so a match still has to pass Keeps once parsed. An
// empty serial is found in every line.
bool JournalFilter::MayKeep(std::string_view line) const {
  return line.find(Serial) != std::string_view::npos;
}

std::optional<JournalRecord> LatestRecordOf(JournalFile& file, const std::string& serial,
                                            std::uint64_t max_bytes, bool& readable) {
  const JournalFilter filter{serial};
  std::optional<JournalRecord> latest;
  readable = EachLineFromTheEnd(file, max_bytes, [&](std::string_view line) {
    if (filter.MayKeep(line)) {
      latest = ParseJournalLine(line);
      if (latest && !filter.Keeps(*latest)) {
        latest.reset();
      }
    }
    return !latest;
  });
  return latest;
}

std::optional<std::vector<JournalRecord>> LastRecords(JournalFile& file,
                                                      const JournalFilter& filter,
                                                      std::size_t count) {
  std::vector<JournalRecord> records;
  std::set<std::pair<std::string, std::string>> seen;
  const bool readable = EachLineFromTheEnd(file, WholeJournal, [&](std::string_view line) {
    if (records.size() == count) {
      return false;
    }
    if (!filter.MayKeep(line)) {
      return true;
    }
    std::optional<JournalRecord> record = ParseJournalLine(line);
    // The filter comes before the seen set: for a record with a closed and a later remarked line,
    // ClosedOnly passes over the remarked one without using up the record, and the closed line is
    // kept.
    if (record && filter.Keeps(*record) && seen.emplace(record->Record, record->Started).second) {
      records.push_back(std::move(*record));
    }
    return true;
  });
  if (!readable) {
    return std::nullopt;
  }
  std::reverse(records.begin(), records.end());
  return records;
}

}  // namespace kr29
