#include "bench/bench_view.h"

#include <algorithm>
#include <utility>

#include "image/firmware_image.h"

namespace kr29 {

namespace {
// The progress bar counts image bytes.
constexpr std::int32_t kBlockBytes = 16;
constexpr std::int32_t kBlocks = static_cast<std::int32_t>(kFirmwareImageSize) / kBlockBytes;
}  // namespace

void BenchView::AppendLog(const Text& line) {
  // The window's press clears its log and heads it with the line it showed last (the
  // instrument connected); the events have nothing to clear, and say it once.
  const bool repeated = std::exchange(cleared_, false) && line == last_log_;
  last_log_ = line;
  if (!repeated) {
    board_.Tell({BenchEvent::Kind::Log, slot_, line, {}});
  }
}

void BenchView::SetStatusText(const Text& text) {
  last_status_ = text;
  board_.Change(slot_, [&](BenchRow& row) { row.State = text; });
}

void BenchView::SetSerialText(const Text& text) {
  // The window empties it when the instrument goes; the row keeps naming the instrument it
  // ends, until the next one's is read.
  if (!text.empty()) {
    board_.Change(slot_, [&](BenchRow& row) { row.Serial = text; });
  }
}

void BenchView::SetBatteryText(const Text& text) {
  board_.Change(slot_, [&](BenchRow& row) { row.Battery = text; });
}

void BenchView::SetUpdateEnabled(bool enabled) {
  if (OnUpdateEnabled) {
    OnUpdateEnabled(enabled);
  }
}

void BenchView::SetProgressPosition(std::int32_t position) {
  const std::int32_t blocks = position / kBlockBytes;
  // The window's bar goes back to 0 when an update stops; the row keeps how far it came, and
  // a new write starts it anew.
  board_.Change(slot_, [&](BenchRow& row) { row.Blocks = std::max(row.Blocks, blocks); });
  // A plain line every tenth of the way; the rows show every block.
  const int tenths = static_cast<int>(blocks * 10 / kBlocks);
  if (tenths < tenths_told_) {
    tenths_told_ = 0;  // a new attempt
  }
  if (tenths > tenths_told_ && tenths < 10) {
    tenths_told_ = tenths;
    board_.Tell({BenchEvent::Kind::Progress, slot_, {}, {}});
  }
}

void BenchView::ShowMessageBox(const Text& text, const Text& /*title*/, MessageIcon /*icon*/) {
  board_.Tell({BenchEvent::Kind::Log, slot_, text, {}});
}

bool BenchView::AskQuestion(const Text& text) {
  board_.Tell({BenchEvent::Kind::Log, slot_, text, {}});
  battery_refused_ = !low_battery_write_;
  return low_battery_write_;
}

}  // namespace kr29
