/*
 * Converts update records to CSV lines and back. Writing lays a record out as texts in a fixed
 * order, escapes them and joins them with commas; reading drops a byte-order mark, splits at
 * unquoted commas, strips the formula guard and fills the record by column position. The header,
 * the writing order and the reading order must therefore change together. Lines of the shorter
 * form are told apart by their field count, which a new column must not make ambiguous.
 */
#include "journal/journal_format.h"

#include <algorithm>
#include <vector>

namespace kr29 {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kColumns = 16;
// The lines of versions that kept no event, battery, mark, detail or host.
constexpr std::size_t kOlderColumns = 11;
constexpr std::size_t kMaxBlocksDigits = 6;

// A spreadsheet reads a cell that begins so as a formula; the apostrophe, shown as it is,
// keeps it text, and is itself guarded so that reading strips exactly what writing added.
bool NeedsFormulaGuard(const std::string& text) {
  return !text.empty() && std::string_view("=+-@'").find(text.front()) != std::string_view::npos;
}

}  // namespace

std::string CsvField(const std::string& text) {
  // The text =1+2 is written as '=1+2, and 'a as ''a; Fields takes one apostrophe off again, which
  // gives back the original in both cases.
  std::string field = NeedsFormulaGuard(text) ? "'" : "";
  bool quote = false;
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      field += '?';
    } else if (c == '"') {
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

namespace {

// The fields of one line; none when a quote is left open.
std::vector<std::string> Fields(std::string_view line) {
  // There is one field from the start, so a line without commas, even an empty one, gives one
  // field and not none.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // Inside quotes a doubled quote stands for one: "a ""b"", c" reads as the single field a "b",
    // c. This test must come before the one for a lone quote, which would close the field.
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
  if (quoted) {
    fields.clear();
  }
  // The guard comes off after the quotes are resolved, because CsvField puts it inside them.
  for (std::string& field : fields) {
    if (field.starts_with('\'')) {
      field.erase(0, 1);
    }
  }
  return fields;
}

// The limit of six digits keeps std::stoi from throwing on a number out of range; 999999 is
// accepted and 1000000 makes the line no record.
bool IsCount(const std::string& text) {
  return !text.empty() && text.size() <= kMaxBlocksDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> RecordFields(const JournalRecord& r) {
  return {r.Record,       r.Event,          r.Started,     r.Ended,
          r.Serial,       r.FirmwareBefore, r.StateBefore, r.BatteryMillivolts,
          r.ImageVersion, r.ImageSha256,    r.Marked,      std::to_string(r.Blocks),
          r.Result,       r.Detail,         r.Host,        r.ProgramVersion};
}

std::optional<JournalRecord> FromFields(std::vector<std::string>& f) {
  JournalRecord r;
  if (f.size() == kColumns && IsCount(f[11])) {
    r = {f[0],  f[1],  f[2],  f[3], f[4], f[5], f[6], f[7], f[8], f[9], f[10], std::stoi(f[11]),
         f[12], f[13], f[14], f[15]};
  } else if (f.size() == kOlderColumns && IsCount(f[8])) {
    r.Record = f[0];
    r.Started = f[1];
    r.Ended = f[2];
    // The shorter form has no event column, so the event is inferred from whether an end time was
    // written.
    r.Event = r.Ended.empty() ? EventOpened : EventClosed;
    r.Serial = f[3];
    r.FirmwareBefore = f[4];
    r.StateBefore = f[5];
    r.ImageVersion = f[6];
    r.ImageSha256 = f[7];
    r.Blocks = std::stoi(f[8]);
    r.Result = f[9];
    r.ProgramVersion = f[10];
  } else {
    return std::nullopt;
  }
  if (r.Record.empty() || r.Record == "record") {
    return std::nullopt;  // a header, also one repeated by a second copy
  }
  return r;
}

}  // namespace

const std::string_view JournalHeader =
    "\xEF\xBB\xBF"
    "record,event,started,ended,serial,firmware_before,state_before,battery_mv,image_version,"
    "image_sha256,marked,blocks,result,detail,host,program_version\n";

std::string ToUtf8(const Text& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = text[i];
    // A surrogate pair is two units for one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
    // 0x1F600, which takes four bytes below.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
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
    if (!line.empty()) {
      line += ',';
    }
    line += CsvField(field);
  }
  line += '\n';
  return line;
}

std::optional<JournalRecord> ParseJournalLine(std::string_view line) {
  // Left in place, the mark would become part of the first field.
  if (line.starts_with(kByteOrderMark)) {
    line.remove_prefix(kByteOrderMark.size());
  }
  std::vector<std::string> fields = Fields(line);
  return FromFields(fields);
}

}  // namespace kr29
