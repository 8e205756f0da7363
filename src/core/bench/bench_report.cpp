/*
 * Turns bench rows, events and counts into text: a live table, plain log lines and JSON lines. The
 * functions keep no state and build each string from their arguments alone. Live rows are
 * assembled by Columns, which pads by characters and not bytes, and then cut by FitToWidth. JSON
 * lines start with an object left open by Head, to which the callers add keys and the closing
 * brace. Summarize reduces the rows to the counts and exit code that the summary functions print.
 */
#include "bench/bench_report.h"

#include <algorithm>
#include <cstdio>

#include "image/firmware_image.h"
#include "journal/journal_format.h"

namespace kr29 {

namespace {

// The image is counted in blocks of 16 bytes; BenchRow::Blocks is measured against this total.
constexpr int kTotalBlocks = static_cast<int>(kFirmwareImageSize / 16);
constexpr int kBarWidth = 10;

// Decides both the rewrite warning in StateText and the needs_rewrite key in JsonLine, so the two
// agree. Results not listed, such as NotConfirmed, LowBattery and StoppedBeforeErase, give false.
bool NeedsRewrite(SlotResult result) {
  switch (result) {
    case SlotResult::EraseFailed:
    case SlotResult::BlockFailed:
    case SlotResult::MarkFailed:
    case SlotResult::Lost:
    case SlotResult::InputReport:
    case SlotResult::Interrupted:
      return true;
    default:
      return false;
  }
}

bool IsContinuation(char byte) {
  // UTF-8 continuation bytes have the form 10xxxxxx. The letter П is D0 9F: 9F masked with C0
  // gives 80, so only D0 counts as a character.
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// The characters of a UTF-8 text, as a terminal counts them.
int Characters(const std::string& text) {
  int count = 0;
  for (const char byte : text) {
    count += IsContinuation(byte) ? 0 : 1;
  }
  return count;
}

// Cuts just before the first byte of the character that is one too many, so no character is split:
// "Порт" cut to 2 stops at byte 4 and gives "По".
std::string Cut(const std::string& text, int characters) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The count grows only on a byte that starts a character, because && skips the increment for
    // continuation bytes.
    if (!IsContinuation(text[i]) && count++ == characters) {
      return text.substr(0, i);
    }
  }
  return text;
}

// The result has at least one blank after the text. "COM3" at width 7 gets 4 blanks, 8 characters
// in all; a text as long as the width or longer is kept whole and pushes the next column right.
std::string Padded(const std::string& text, int width) {
  const int characters = Characters(text);
  return characters >= width ? text + " " : text + std::string(width - characters + 1, ' ');
}

struct Column {
  std::string Text;
  int Width;  // 0: as long as it is
};

// A row of columns, each padded to its width and one blank after it.
std::string Columns(std::initializer_list<Column> columns) {
  std::string line = " ";
  for (const Column& column : columns) {
    line += column.Width > 0 ? Padded(column.Text, column.Width) : column.Text;
  }
  return line;
}

// "  mm:ss" since the write began, after the state, so that a narrow terminal cuts the time
// before the state; nothing before any write.
std::string Elapsed(const BenchRow& row) {
  if (!row.WriteSeconds) {
    return {};
  }
  const std::string minutes = std::to_string(*row.WriteSeconds / 60);
  const std::string seconds = std::to_string(*row.WriteSeconds % 60);
  // Minutes are filled to two digits but not limited to them: 75 seconds give "01:15", 6000
  // seconds give "100:00".
  return "  " + std::string(minutes.size() < 2 ? 2 - minutes.size() : 0, '0') + minutes + ":" +
         (seconds.size() < 2 ? "0" : "") + seconds;
}

}  // namespace

// A live line never reaches the terminal's last column, nor ends in blanks.
std::string FitToWidth(std::string line, int width) {
  // A width of 80 keeps 79 characters; a width of 1 or less gives an empty line.
  line = Cut(line, width > 1 ? width - 1 : 0);
  // Trimmed after the cut, since the cut can end inside a column's padding.
  while (!line.empty() && line.back() == ' ') {
    line.pop_back();
  }
  return line;
}

namespace {

// Multiplies before dividing, as integer division would otherwise give 0 until the last block.
// Half of the blocks give 5 marks, 5 dots and 50%. Blocks must stay between 0 and kTotalBlocks:
// more would make the number of dots negative, and its cast to size_t huge.
std::string Progress(const BenchRow& row) {
  const int filled = row.Blocks * kBarWidth / kTotalBlocks;
  char percent[16];
  std::snprintf(percent, sizeof percent, "%3d%%", row.Blocks * 100 / kTotalBlocks);
  std::string bar = "[";
  bar.append(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  return bar + "] " + percent;
}

// The order is the priority: a result hides the writing state, which hides the queued state, and
// the polled State shows only when none of them applies.
std::string StateText(const BenchRow& row) {
  if (row.Result) {
    if (*row.Result == SlotResult::Ok) {
      return ToUtf8(row.ResultText);
    }
    if (*row.Result == SlotResult::NotConfirmed) {
      return "не подтверждено";
    }
    // Tested before NeedsRewrite, which is true for Lost as well and would give the general
    // wording.
    if (*row.Result == SlotResult::Lost) {
      return "снят во время записи: прибор нужно прошить заново";
    }
    if (NeedsRewrite(*row.Result)) {
      return "ПРЕРВАНО: " + ToUtf8(row.ResultText) + ": прибор нужно прошить заново";
    }
    return ToUtf8(row.ResultText);
  }
  if (row.Writing) {
    return "запись " + std::to_string(row.Blocks) + "/" + std::to_string(kTotalBlocks);
  }
  if (row.Queued) {
    return "в очереди";
  }
  return ToUtf8(row.State);
}

std::string Json(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // The cast to unsigned char in the test above matters: where char is signed, the bytes of a
      // Cyrillic letter are negative and would land here.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Json(const Text& text) {
  return Json(ToUtf8(text));
}

// The object is left open for the caller to finish. `type` goes in unescaped, so it must be a
// plain word.
std::string Head(const char* type, const BenchRow& row) {
  return std::string("{\"type\":\"") + type + "\",\"port\":" + Json(row.Port);
}

std::string JsonOrNull(const Text& text) {
  return text.empty() ? "null" : Json(text);
}

// The update's journal record, left out when none reached the erase.
std::string Record(const BenchEvent& event) {
  return event.Record.empty() ? std::string() : ",\"record\":" + Json(event.Record);
}

// Left out when everything asked for was there.
std::string AbsentKey(const BenchSummary& summary) {
  if (summary.Absent.empty()) {
    return "";
  }
  std::string key = ",\"absent\":[";
  for (std::size_t i = 0; i < summary.Absent.size(); ++i) {
    if (i > 0) {
      key += ',';
    }
    key += Json(summary.Absent[i]);
  }
  return key + "]";
}

// What the first poll read of the instrument, as the `found` event has it.
std::string Found(const BenchRow& row) {
  // FirmwareComplete means something only when a version was read; without one the state is null,
  // not "interrupted".
  const std::string state = row.Firmware.empty()   ? "null"
                            : row.FirmwareComplete ? "\"complete\""
                                                   : "\"interrupted\"";
  // Left without its closing brace, because JsonListed may still add a result.
  return Head("found", row) + ",\"node\":" + Json(row.Node) +
         ",\"serial\":" + JsonOrNull(row.Serial) + ",\"firmware\":" + JsonOrNull(row.Firmware) +
         ",\"state\":" + state + ",\"battery_mv\":" +
         (row.BatteryMillivolts ? std::to_string(*row.BatteryMillivolts) : "null");
}

}  // namespace

BenchSummary Summarize(const std::vector<BenchRow>& rows) {
  // One instrument seen in several ports (moved to another hub port after a stop) is one,
  // and the port it came into last has its word.
  const auto seen_later = [&rows](const BenchRow& row) {
    // Rows without a serial cannot be matched with each other, so each counts as its own
    // instrument.
    return !row.Serial.empty() &&
           std::any_of(rows.begin(), rows.end(), [&row](const BenchRow& other) {
             // A later row marked NotSelected does not replace the earlier one. With one serial
             // Lost in slot 1 and Ok in slot 4, only slot 4 counts; were slot 4 NotSelected, slot
             // 1 would.
             return other.Slot > row.Slot && other.Result != SlotResult::NotSelected &&
                    other.Serial == row.Serial;
           });
  };
  BenchSummary summary;
  bool all_ok = true;
  for (const BenchRow& row : rows) {
    // Result is optional, and an empty one is unequal to NotSelected, so an instrument with no
    // outcome yet is still counted as found.
    if (row.Result == SlotResult::NotSelected || seen_later(row)) {
      continue;
    }
    ++summary.Found;
    summary.Writing += row.Writing ? 1 : 0;
    // A row with no result yet also clears all_ok, so the exit code is not 0 while an instrument
    // is unfinished.
    all_ok = all_ok && (row.Result == SlotResult::Ok || row.Result == SlotResult::Current);
    if (row.Result == SlotResult::Ok || row.Result == SlotResult::Current) {
      ++summary.Ok;
    } else if (row.Result == SlotResult::LowBattery) {
      // Skipped is kept apart from Failed in the counts but not in the exit code: two Ok and one
      // LowBattery give Found 3, Ok 2, Skipped 1, Failed 0 and exit code 1.
      ++summary.Skipped;
    } else if (row.Result) {
      ++summary.Failed;
    }
  }
  summary.ExitCode = summary.Found == 0 ? 3 : all_ok ? 0 : 1;
  return summary;
}

std::string ResultKey(SlotResult result) {
  // With no default case, a compiler can warn when a new SlotResult has no word here.
  switch (result) {
    case SlotResult::Ok:
      return "ok";
    case SlotResult::NotConfirmed:
      return "not-confirmed";
    case SlotResult::EraseFailed:
      return "erase-failed";
    case SlotResult::BlockFailed:
      return "block-failed";
    case SlotResult::MarkFailed:
      return "mark-failed";
    case SlotResult::Lost:
      return "lost";
    case SlotResult::InputReport:
      return "input-report";
    // Both share one word; in the `end` event needs_rewrite tells them apart, true for Interrupted
    // and false for StoppedBeforeErase.
    case SlotResult::Interrupted:
    case SlotResult::StoppedBeforeErase:
      return "interrupted";
    case SlotResult::Busy:
      return "busy";
    case SlotResult::LowBattery:
      return "low-battery";
    case SlotResult::WriteBits:
      return "write-bits";
    case SlotResult::Failed:
      return "failed";
    case SlotResult::NotSelected:
      return "not-selected";
    case SlotResult::Current:
      return "current";
  }
  return "failed";
}

// The widths repeat those in LiveRow; a change to one belongs in the other too.
std::string HeaderRow(int width) {
  return FitToWidth(Columns({{"Порт", 7},
                             {"Серийный номер", 24},
                             {"Было", 6},
                             {"Батарея", 8},
                             {"Ход", 16},
                             {"Состояние", 0}}),
                    width);
}

std::string LiveRow(const BenchRow& row, int width) {
  // Once a write is under way the column keeps the version from before it, even if a later poll
  // reads the new one into Firmware.
  const Text& firmware = row.FirmwareBefore.empty() ? row.Firmware : row.FirmwareBefore;
  return FitToWidth(Columns({{row.Port, 7},
                             {ToUtf8(row.Serial), 24},
                             {ToUtf8(firmware), 6},
                             {ToUtf8(row.Battery), 8},
                             {Progress(row), 16},
                             {StateText(row) + Elapsed(row), 0}}),
                    width);
}

std::string LiveSummary(const BenchSummary& summary, int width) {
  return FitToWidth(" Итого: " + std::to_string(summary.Found) + " найдено · " +
                        std::to_string(summary.Writing) + " пишутся · " +
                        std::to_string(summary.Ok) + " успешно · " +
                        std::to_string(summary.Skipped) + " пропущено · " +
                        std::to_string(summary.Failed) + " не записано",
                    width);
}

std::string PlainLine(const BenchEvent& event, const BenchRow& row, const std::string& time) {
  std::string head = time + " " + row.Port + " ";
  switch (event.Type) {
    case BenchEvent::Kind::Found:
      return head + "найден: " + ToUtf8(row.Serial) + " " + ToUtf8(row.Firmware) +
             (row.FirmwareComplete ? " (complete) " : " (interrupted) ") + ToUtf8(row.Battery);
    case BenchEvent::Kind::Queued:
      return head + "в очереди";
    case BenchEvent::Kind::Begin:
      return head + "запись начата";
    case BenchEvent::Kind::Progress:
      return head + "запись " + std::to_string(row.Blocks * 100 / kTotalBlocks) + "% (" +
             std::to_string(row.Blocks) + "/" + std::to_string(kTotalBlocks) + ")";
    case BenchEvent::Kind::Log:
      return head + ToUtf8(event.Line);
    case BenchEvent::Kind::End:
      // A row with no result falls back on the event's own line. The blocks are the row's count at
      // the time of the call.
      return head + "итог: " + (row.Result ? StateText(row) : ToUtf8(event.Line)) + " (" +
             std::to_string(row.Blocks) + " блоков)";
  }
  return head;
}

// Returns an empty string when nothing is absent, so it can be printed without a check.
std::string AbsentLines(const BenchSummary& summary, const std::string& time) {
  std::string lines;
  for (const std::string& absent : summary.Absent) {
    lines += time + " не найден: " + absent + "\n";
  }
  return lines;
}

std::string PlainSummary(const BenchSummary& summary, const std::string& time) {
  return time + " итого: " + std::to_string(summary.Found) + " найдено, " +
         std::to_string(summary.Ok) + " успешно, " + std::to_string(summary.Skipped) +
         " пропущено, " + std::to_string(summary.Failed) + " не записано; код выхода " +
         std::to_string(summary.ExitCode);
}

std::string JsonLine(const BenchEvent& event, const BenchRow& row, const std::string& time) {
  switch (event.Type) {
    case BenchEvent::Kind::Found:
      return Found(row) + "}";
    case BenchEvent::Kind::Queued:
      return Head("queued", row) + "}";
    case BenchEvent::Kind::Begin:
      // An empty serial is written here as an empty string, while Found writes null for it.
      return Head("begin", row) + ",\"serial\":" + Json(row.Serial) + Record(event) +
             ",\"time\":" + Json(time) + "}";
    case BenchEvent::Kind::Progress:
      return Head("progress", row) + ",\"blocks\":" + std::to_string(row.Blocks) +
             ",\"total\":" + std::to_string(kTotalBlocks) + "}";
    case BenchEvent::Kind::Log:
      return Head("log", row) + ",\"text\":" + Json(event.Line) + ",\"time\":" + Json(time) + "}";
    case BenchEvent::Kind::End: {
      // An `end` event whose row has no result is reported as failed, with needs_rewrite false.
      const SlotResult result = row.Result.value_or(SlotResult::Failed);
      return Head("end", row) + ",\"serial\":" + Json(row.Serial) + ",\"result\":\"" +
             ResultKey(result) + "\",\"text\":" + Json(event.Line) +
             ",\"blocks\":" + std::to_string(row.Blocks) +
             ",\"needs_rewrite\":" + (NeedsRewrite(result) ? "true" : "false") + Record(event) +
             "}";
    }
  }
  return Head("log", row) + "}";
}

std::string JsonInfo(const std::string& text) {
  return "{\"type\":\"info\",\"text\":" + Json(text) + "}";
}

std::string JsonListed(const BenchRow& row) {
  const bool busy = row.Result == SlotResult::Busy;
  // Busy is the one result a listing shows; a row with any other gets no result key.
  return Found(row) + (busy ? ",\"result\":\"" + ResultKey(SlotResult::Busy) + "\"}" : "}");
}

// Rows still being written have no key of their own here; they show only as part of `found`.
std::string JsonSummary(const BenchSummary& summary) {
  return "{\"type\":\"summary\",\"found\":" + std::to_string(summary.Found) +
         ",\"ok\":" + std::to_string(summary.Ok) + ",\"failed\":" + std::to_string(summary.Failed) +
         ",\"skipped\":" + std::to_string(summary.Skipped) + AbsentKey(summary) +
         ",\"exit\":" + std::to_string(summary.ExitCode) + "}";
}

}  // namespace kr29
