#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "state/text.h"

namespace kr29 {

// How a bench slot's instrument ended, as a script reads it.
enum class SlotResult {
  Ok,
  NotConfirmed,
  EraseFailed,
  BlockFailed,
  MarkFailed,
  Lost,
  InputReport,
  Interrupted,
  Busy,
  LowBattery,
  WriteBits,
  Failed,       // any other stop
  NotSelected,  // its serial number was not asked for: never written, never counted
  Current,      // it had the image's version already, and was asked to be left so
  // The operator's stop came before its erase: left as it was, not written.
  StoppedBeforeErase,
};

// One instrument's row: what the bench knows of the instrument on one USB port.
struct BenchRow {
  int Slot = 0;
  std::string Port;
  std::string Node;  // the system's name of the device last seen in the port
  Text Serial;
  // What the first poll read: the firmware's version and whether its state cell said complete,
  // and the battery.
  Text Firmware;
  bool FirmwareComplete = false;
  std::optional<std::uint32_t> BatteryMillivolts;
  Text FirmwareBefore;  // the version when the press was made
  Text Battery;
  std::int32_t Blocks = 0;
  Text State;  // the poll's status line, or the update's step
  bool Queued = false;
  bool Writing = false;
  // Its press is under way: the erase may go out before the press's handler hears of a stop.
  bool Pressing = false;
  std::optional<std::int64_t> WriteSeconds;  // since the last write began
  std::optional<SlotResult> Result;
  Text ResultText;  // the event log's word on the end
};

// What happened on a slot, in the order it happened: the lines of the plain and JSON output.
struct BenchEvent {
  enum class Kind { Found, Queued, Begin, Progress, Log, End };
  Kind Type = Kind::Log;
  int Slot = 0;
  Text Line;  // Log: the line; End: the result's word
  // Begin, End: the journal's record of the update; empty: none (none reached the erase).
  std::string Record;
};

// The rows and events of every slot, shared by the slots' threads, the supervisor and the
// renderer: each change is made under one lock and wakes whoever waits for one.
class RowBoard {
 public:
  // A new row for the instrument on `port`; its slot number.
  int AddRow(const std::string& port);
  void Change(int slot, const std::function<void(BenchRow&)>& change);
  void Tell(BenchEvent event);

  std::vector<BenchRow> Rows() const;
  // The events told since the last call, oldest first.
  std::deque<BenchEvent> TakeEvents();
  // Waits for a change or an event, at most `limit`.
  void WaitForChange(std::chrono::milliseconds limit);

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t version_ = 0;
  std::vector<BenchRow> rows_;
  std::deque<BenchEvent> events_;
};

}  // namespace kr29
