#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "bench/row_board.h"
#include "state/text.h"

namespace kr29 {

// An instrument whose update stopped as it left its port, with tries left.
struct AwaitedRetry {
  Text Serial;
  int RetriesLeft = 0;
  // The stop's: the instrument's word should its next try begin no update.
  SlotResult Result = SlotResult::Failed;
  Text ResultText;
  std::string Record;
  std::int64_t StoppedUs = 0;
};

// In one shot, the instruments that may come back into some other port for their next try:
// the port that reads one's serial number takes its try over. Also the instruments the run
// has offered to write already, in any port: one shot writes each once, but for its tries.
// Safe across threads.
class AwaitedRetries {
 public:
  // True the first time the instrument is offered in this run.
  bool FirstOffer(const Text& serial);
  void Await(AwaitedRetry retry);
  // The try awaited for the instrument, handed over once.
  std::optional<AwaitedRetry> Take(const Text& serial);
  // Whether an instrument stopped no more than `wait_us` before `now_us` is still awaited.
  bool AnyAwaited(std::int64_t now_us, std::int64_t wait_us) const;

 private:
  mutable std::mutex mutex_;
  std::vector<AwaitedRetry> awaited_;
  std::set<Text> offered_;
};

}  // namespace kr29
