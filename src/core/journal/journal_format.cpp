/*
 * Turns update records into CSV lines and journal text back into records, and derives from them a
 * terminal table and the set of instruments left erased. Writing goes through RecordFields() and
 * Field(), reading through RecordLines(), ParseRecord() and Fields(), so both paths must agree on
 * column order and quoting. ReadJournal() folds the lines of one record together, while
 * ErasedInstruments() replays every line in file order. No state is kept between calls.
 */
#include "journal/journal_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>

namespace kr29 {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// The header, RecordFields() and ParseRecord() hold these columns in the same order; with another
// count, ParseRecord() would reject every line already in a journal.
constexpr std::size_t kColumns = 11;
// ErasedInstruments() compares Result with this exactly, so any other wording counts as an update
// that did not complete.
const std::string kSucceeded = ToUtf8(u"Прошивка успешно");

std::string Field(const std::string& text) {
  std::string field;
  bool quote = false;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      field += '?';
    } else if (c == '"') {
      // An inner quote is doubled and forces quoting: a"b is written as "a""b".
      field += "\"\"";
      quote = true;
    } else {
      field += c;
      quote = quote || c == ',';
    }
  }
  // A leading or trailing blank belongs to the text ("Сбой записи 1 "): quoted, no reader
  // trims it.
  quote = quote || (!field.empty() && (field.front() == ' ' || field.back() == ' '));
  return quote ? '"' + field + '"' : field;
}

// The fields of one line, or fewer than kColumns when it is not a well-formed record.
std::vector<std::string> Fields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Tested before the lone quote: a doubled one inside quotes is a literal quote, and skipping
    // its second half leaves the quoted state unchanged.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  // An unclosed quote leaves no fields at all, so ParseRecord()'s count check turns the line down.
  if (quoted) {
    fields.clear();
  }
  return fields;
}

std::vector<std::string> RecordFields(const JournalRecord& r) {
  return {r.Record,       r.Started,        r.Ended,
          r.Serial,       r.FirmwareBefore, r.StateBefore,
          r.ImageVersion, r.ImageSha256,    std::to_string(r.Blocks),
          r.Result,       r.ProgramVersion};
}

// Leaves r untouched on failure. The block count needs its own empty check because all_of() is
// true of an empty range, and the limit of six digits, 999999 at the largest, keeps std::stoi()
// from throwing.
bool ParseRecord(std::string_view line, JournalRecord& r) {
  std::vector<std::string> f = Fields(line);
  if (f.size() != kColumns || f[0].empty() || f[8].empty() ||
      !std::all_of(f[8].begin(), f[8].end(), [](char c) { return c >= '0' && c <= '9'; }) ||
      f[8].size() > 6) {
    return false;
  }
  r = {f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], std::stoi(f[8]), f[9], f[10]};
  return true;
}

// The lines of the text that are whole records, in file order.
std::vector<JournalRecord> RecordLines(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) {
    text.remove_prefix(kByteOrderMark.size());
  }
  std::vector<JournalRecord> lines;
  // Only lines ended by a newline count: the last one may have been cut off mid-write.
  for (std::size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (line.ends_with('\r')) {
      line.remove_suffix(1);
    }
    JournalRecord record;
    if (ParseRecord(line, record) && record.Record != "record") {
      lines.push_back(std::move(record));
    }
  }
  return lines;
}

// Display width of a UTF-8 text: one column per character.
std::size_t Width(const std::string& text) {
  // UTF-8 continuation bytes have the form 10xxxxxx and are left out: the eight bytes of "Сбой"
  // count as 4.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

const std::string_view JournalHeader =
    "\xEF\xBB\xBF"
    "record,started,ended,serial,firmware_before,state_before,image_version,image_sha256,"
    "blocks,result,program_version\n";

std::string ToUtf8(const Text& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
      // A surrogate pair becomes one code point and uses up two units: D83D DE00 gives 0x10000 +
      // 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string JournalLine(const JournalRecord& record) {
  std::string line;
  for (const std::string& field : RecordFields(record)) {
    // An empty line stands for "no field added yet", which holds only while Record, the first
    // field, is not empty.
    if (!line.empty()) {
      line += ',';
    }
    line += Field(field);
  }
  line += '\n';
  return line;
}

std::vector<JournalRecord> ReadJournal(std::string_view text) {
  std::vector<JournalRecord> records;
  std::map<std::string, std::size_t> index;
  for (JournalRecord& line : RecordLines(text)) {
    // A process number comes round again in time: with its start the record is one of a kind.
    const auto [it, added] = index.emplace(line.Record + ' ' + line.Started, records.size());
    // emplace() keeps an existing entry, so a closing line replaces its opening line in place: A
    // opened, B opened, A closed gives A closed, then B open.
    if (added) {
      records.push_back(std::move(line));
    } else {
      records[it->second] = std::move(line);
    }
  }
  return records;
}

std::set<Text> ErasedInstruments(std::string_view text) {
  std::set<Text> erased;
  // Line by line: whichever record of an instrument was written last has the say.
  for (const JournalRecord& line : RecordLines(text)) {
    const Text serial(line.Serial.begin(), line.Serial.end());
    if (serial.empty()) {
      continue;
    }
    // An opening line has an empty Result and so adds the serial; only a later success line takes
    // it out.
    if (line.Result == kSucceeded) {
      erased.erase(serial);
    } else {
      erased.insert(serial);
    }
  }
  return erased;
}

std::string Iso8601(const LocalTime& t) {
  // The sign is printed on its own, so hours and minutes come from the magnitude: -210 becomes
  // -03:30.
  const int offset = t.OffsetMinutes < 0 ? -t.OffsetMinutes : t.OffsetMinutes;
  std::array<char, 40> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.Year,
                t.Month, t.Day, t.Hour, t.Minute, t.Second, t.OffsetMinutes < 0 ? '-' : '+',
                offset / 60, offset % 60);
  return text.data();
}

std::string JournalTable(const std::vector<JournalRecord>& records, std::size_t count) {
  std::vector<std::array<std::string, 7>> rows = {
      {"started", "ended", "serial", "before", "image", "blocks", "result"}};
  // The comparison keeps the unsigned subtraction from wrapping when fewer records exist than
  // asked for; 5 records and a count of 3 start at index 2.
  const std::size_t first = records.size() > count ? records.size() - count : 0;
  for (std::size_t i = first; i < records.size(); ++i) {
    const JournalRecord& r = records[i];
    rows.push_back({r.Started, r.Finished() ? r.Ended : "-", r.Serial,
                    r.FirmwareBefore + " " + r.StateBefore, r.ImageVersion,
                    std::to_string(r.Blocks), r.Finished() ? r.Result : "not finished"});
  }
  std::array<std::size_t, 7> widths{};
  for (const auto& row : rows) {
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], Width(row[c]));
    }
  }
  std::string table;
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) {
        line += std::string(widths[c] - Width(row[c]) + 2, ' ');
      }
    }
    table += line + '\n';
  }
  return table;
}

}  // namespace kr29
