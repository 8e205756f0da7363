/*
 * Lays journal records out for reading, either as a table of fixed-width columns or as CSV rows
 * for a spreadsheet. For the table, a record becomes an array of cells, and each cell is escaped,
 * cut to its column and padded, in that order, so that widths are measured on what is really
 * shown. Spreadsheet rows keep every text in full and share the journal's own field escaping.
 * Cells and columns are paired by index alone.
 */
#include "journal/journal_table.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kr29 {

namespace {

struct Column {
  std::string_view Name;
  std::size_t Width;
};
// The serial number is never cut; the result takes what is left of the line.
constexpr std::size_t kGap = 2;
// The five fixed widths add up to 57 and the five gaps to 10, so the result gets TableWidth - 67
// columns.
constexpr std::array<Column, 6> kColumns = {
    {{"started", 16},
     {"serial", 24},
     {"before", 6},
     {"mV", 5},
     {"blocks", 6},
     {"result", TableWidth - 16 - 24 - 6 - 5 - 6 - 5 * kGap}}};

// UTF-8 bytes of the form 10xxxxxx continue a character, so counting the others counts characters.
bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Display width of a UTF-8 text: one column per character.
std::size_t Width(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); }));
}

// `text` cut to `width` columns, its last one "…" where it was cut.
std::string Cut(const std::string& text, std::size_t width) {
  if (Width(text) <= width) {
    return text;
  }
  std::size_t end = 0;
  // One column is held back for the ellipsis: "interrupted" cut to 6 keeps five characters and
  // gives "inter…". Continuation bytes go along with their character, so none is split.
  for (std::size_t kept = 0; kept + 1 < width; ++kept) {
    ++end;
    while (end < text.size() && IsContinuation(text[end])) {
      ++end;
    }
  }
  return text.substr(0, end) + "…";
}

// "2026-12-21T10:00:00+03:00" as "2026-12-21 10:00", the time as the record has it.
std::string Minute(std::string text) {
  if (text.size() > 10 && text[10] == 'T') {
    text[10] = ' ';
    text.resize(16);
  }
  return text;
}

// The cells must stand in the order of kColumns. A record without an end time shows "not
// finished", whatever its result says.
std::array<std::string, kColumns.size()> Row(const JournalRecord& r) {
  return {Minute(r.Started),        r.Serial,
          r.FirmwareBefore,         r.BatteryMillivolts.empty() ? "-" : r.BatteryMillivolts,
          std::to_string(r.Blocks), r.Finished() ? r.Result : "not finished"};
}

std::string Line(const std::array<std::string, kColumns.size()>& cells) {
  std::string line;
  for (std::size_t c = 0; c < cells.size(); ++c) {
    const std::string cell = Cut(Printable(cells[c]), kColumns[c].Width);
    line += cell;
    if (c + 1 < cells.size()) {
      // Padding goes by Width and not by size(), since "…" takes three bytes but one column. Cut
      // has made the cell fit, so the subtraction cannot wrap below zero.
      line += std::string(kColumns[c].Width - Width(cell) + kGap, ' ');
    }
  }
  while (line.ends_with(' ')) {
    line.pop_back();
  }
  return line + '\n';
}

}  // namespace

std::string Printable(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The control characters U+0080 to U+009F are two bytes in UTF-8, C2 and then 80 to 9F. The
    // pair C2 9B is shown as the one escape \x9B.
    const bool c1 = c == 0xC2 && i + 1 < text.size() &&
                    static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c < 0x20 || c == 0x7F || c1) {
      // Four characters of escape and the terminating zero.
      std::array<char, 5> escape{};
      std::snprintf(escape.data(), escape.size(), "\\x%02X",
                    c1 ? static_cast<unsigned char>(text[++i]) : c);
      out += escape.data();
    } else if (c == '\\') {
      // Doubled, so that a backslash in the text cannot be mistaken for the start of an escape.
      out += "\\\\";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string JournalTable(const std::vector<JournalRecord>& records) {
  std::array<std::string, kColumns.size()> head;
  std::transform(kColumns.begin(), kColumns.end(), head.begin(),
                 [](const Column& column) { return std::string(column.Name); });
  std::string table = Line(head);
  for (const JournalRecord& record : records) {
    table += Line(Row(record));
  }
  return table;
}

const std::string_view SpreadsheetHeader =
    "\xEF\xBB\xBF"
    "started,ended,serial,firmware_before,state_before,battery_mv,image_version,image_sha256,"
    "marked,blocks,result,detail,host,program_version,record\n";

std::string SpreadsheetRow(const JournalRecord& r) {
  // The order must match SpreadsheetHeader, which differs from the journal's: the record's
  // identity comes last and the event is left out.
  const std::array<std::string, 15> fields = {r.Started,      r.Ended,
                                              r.Serial,       r.FirmwareBefore,
                                              r.StateBefore,  r.BatteryMillivolts,
                                              r.ImageVersion, r.ImageSha256,
                                              r.Marked,       std::to_string(r.Blocks),
                                              r.Result,       r.Detail,
                                              r.Host,         r.ProgramVersion,
                                              r.Record};
  std::string row;
  for (const std::string& field : fields) {
    if (!row.empty()) {
      row += ',';
    }
    row += CsvField(field);
  }
  return row + '\n';
}

}  // namespace kr29
