#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/awaited_retries.h"
#include "bench/bench_slot.h"
#include "bench/row_board.h"
#include "bench/write_queue.h"
#include "ports/clock.h"
#include "ports/hid_backend.h"
#include "state/erased_registry.h"

namespace kr29 {

// What the bench was asked to write.
struct BenchOptions {
  std::vector<std::string> Ports;  // empty: every port
  SlotPolicy Policy;
  int MaxWriting = 16;
  // In one shot, an instrument that comes this long after the first device pass is still
  // written (a hub enumerates its devices one after another); one that comes later is not.
  std::int64_t WaitMicroseconds = 3'000'000;
};

// A slot on a thread of its own: each call handed to Run runs there, in order, after the
// slot's construction (from `setup`) and its Start.
class SlotHost {
 public:
  virtual ~SlotHost() = default;
  virtual void Run(std::function<void(BenchSlot&)> call) = 0;
};
using MakeSlotHost = std::function<std::unique_ptr<SlotHost>(const SlotSetup& setup)>;

// The bench's one view of the system: it lists the system's devices once per change, gives
// every instrument on a selected USB port a slot of its own the first time it is seen there,
// and hands each slot the listing. It holds what the slots share: the row board, the write
// queue and the erased-instrument registry. Runs on one thread, the system's notices' own.
class BenchSupervisor {
 public:
  // `clock` times the one-shot wait.
  BenchSupervisor(HidBackend& system, BenchOptions options, RowBoard& board, MakeSlotHost make,
                  Clock& clock);
  // The slots go first: their threads end before what they share.
  ~BenchSupervisor();

  ErasedRegistry& Erased() { return erased_; }
  // The selected instruments present now, every port's.
  std::vector<HidDeviceInfo> Present();
  void DevicesChanged();
  // Every slot ends its running update with `result` and presses nothing more; `stopped` runs
  // on each slot's thread once it has. Returns the number of slots.
  int StopAll(const Text& result, const std::function<void()>& stopped = {});
  // Whether every instrument found has an end; false with none found.
  bool AllEnded() const;
  // Whether an instrument that comes into a port without a slot yet gets one: always in a
  // station; in one shot, until the wait is over or every port asked for has its slot, and
  // then for as long as an instrument stopped as it left its port is awaited for its next try
  // (the wait again, from its stop).
  bool TakesNewInstruments();
  // Whether a one-shot run is over: it takes no new instrument and each it took has ended.
  bool OneShotOver();
  // The ports and serial numbers asked for that no instrument found answered to: a script
  // that asked for them must not hear that everything asked for was written.
  std::vector<std::string> AskedForButAbsent() const;

 private:
  bool Selected(const HidDeviceInfo& info) const;
  // Whatever instrument comes; otherwise only an awaited one is written.
  bool TakesAnyInstrument();
  bool AwaitsAnInstrument() const;

  HidBackend& system_;
  const BenchOptions options_;
  RowBoard& board_;
  MakeSlotHost make_;
  Clock& clock_;
  std::optional<std::int64_t> first_pass_us_;
  WriteQueue queue_;
  ErasedRegistry erased_;
  AwaitedRetries awaited_;
  std::map<std::string, std::unique_ptr<SlotHost>> slots_;  // by port
};

}  // namespace kr29
