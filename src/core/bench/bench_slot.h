#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bench/awaited_retries.h"
#include "bench/bench_view.h"
#include "bench/row_board.h"
#include "bench/slot_journal_file.h"
#include "bench/trace_folder.h"
#include "bench/write_queue.h"
#include "bench/writing_count.h"
#include "device/trace_file.h"
#include "device/tracing_hid_backend.h"
#include "discovery/pinned_hid_backend.h"
#include "discovery/program_hid_controller.h"
#include "journal/update_journal.h"
#include "ports/clock.h"
#include "ports/ui_thread.h"
#include "state/erased_registry.h"
#include "state/program_state.h"
#include "state/update_session.h"

namespace kr29 {

// Which instruments the bench writes, and how it answers for them.
struct SlotPolicy {
  std::vector<Text> Serials;  // empty: every one
  bool LowBatteryWrite = false;
  // A station: every instrument that comes into the port later is written too.
  bool Watch = false;
  // An instrument that reports the image's version, complete, is left as it is.
  bool SkipCurrent = false;
  // After a stopped update, while the same instrument stays attached, it is written again up
  // to this many times; every try is a new erase. In one shot an instrument that left its
  // port has its next try in the port it comes back on.
  int Retries = 1;
  // Only listed: polled, never pressed.
  bool ListOnly = false;
};

// What the supervisor gives each slot: everything the slots share.
struct SlotSetup {
  int Slot = 0;
  std::string Location;
  HidBackend* System = nullptr;
  const SlotPolicy* Policy = nullptr;
  RowBoard* Board = nullptr;
  WriteQueue* Queue = nullptr;
  ErasedRegistry Erased;
  AwaitedRetries* Awaited = nullptr;
  // A port taken only for an awaited instrument's next try: any other there is polled, never
  // written.
  bool RetriesOnly = false;
};

// What the thread that runs a slot gives it. `RunHandler` runs each handler as the shell runs
// its own (reporting what escapes it); direct by default.
struct SlotPorts {
  Clock* SystemClock = nullptr;
  UiThread* Ui = nullptr;
  SlotTimers* Timers = nullptr;
  std::function<void(const std::function<void()>&)> RunHandler;
  // The journal every slot writes to, and the lock the slots take turns on; none: no journal.
  JournalFile* Journal = nullptr;
  std::mutex* JournalTurns = nullptr;
  std::ostream* JournalErrors = nullptr;
  // The program's count of the instruments being written (its sleep guard); may stay none.
  WritingCount* Writing = nullptr;
  // Where each instrument's traffic is traced; none: untraced.
  TraceFolder* Traces = nullptr;
};

// One instrument's program on the bench: a program state of its own, with its controller over
// the one USB port it was made for, its three timers, its journal binding and its row. It
// presses Update once the handlers offer it, when the instrument is one to write and a place
// is free, and its row's result is what the update's end said (a success once the next poll
// reads the image's version), or why the press began no update.
// Every call, and every handler, runs on the slot's own thread.
class BenchSlot : public UpdateListener {
 public:
  BenchSlot(const SlotSetup& setup, SlotPorts ports);
  ~BenchSlot() override;
  BenchSlot(const BenchSlot&) = delete;
  BenchSlot& operator=(const BenchSlot&) = delete;

  // The window's creation on the bench: the poll runs, the first device pass is posted.
  void Start();
  void Tick(TimerId timer);
  // The system's devices changed: the slot's port is looked at again.
  void DevicesChanged(const std::vector<HidDeviceInfo>& listing);
  // Ends a running update with `result`, as a close would, and presses nothing more.
  void Stop(const Text& result);

  ProgramState& State() { return S_; }

  void UpdateBegan() override;
  void UpdateEnded(const Text& result) override;

 private:
  void TellFound();
  void UpdateOffered();
  // In a station, a new instrument in the port after the last one ended: a round of its own.
  bool NewInstrumentAfterTheEnd() const;
  void BeginRound();
  // The instrument the last press was made for is still the one in the port.
  bool PressedInstrumentAttached() const;
  void GiveUpRetry();
  // The stopped try is the instrument's end here; one that left the port with tries left is
  // awaited in another, in one shot.
  void EndTries(SlotResult result, const Text& text);
  // A retries-only port's instrument: whether it is one awaited, its try taken over.
  bool TakeAwaitedRetry();
  void Press();
  void Finish(SlotResult result, const Text& text);
  SlotResult ResultOf(const Text& result) const;
  void Confirm();
  // The row's time since the write began, when a whole second more has passed.
  void ShowWriteTime();
  void Run(const std::function<void()>& handler);
  // Each instrument that comes into the port: its node in the row, a trace file of its own.
  void NoticeNewInstrument();
  // A trace file of its own for each instrument and each try.
  void StartTrace();

  SlotSetup setup_;
  SlotPorts ports_;
  RowBoard& board_;
  ProgramState S_;
  BenchView view_;
  PinnedHidBackend pinned_;
  TraceFile trace_;
  TracingHidBackend tracing_;
  std::string seen_path_;  // the device in the port at the last look; empty: none
  std::optional<SlotJournalFile> journal_file_;
  std::optional<UpdateJournal> journal_;
  // The instrument the press was made for, and whether the port was empty since.
  std::string pressed_path_;
  Text pressed_serial_;
  int retries_left_ = 0;
  std::string record_;  // the journal's record of the last try; empty: none reached the erase
  std::int64_t write_began_us_ = 0;
  std::int64_t shown_seconds_ = 0;
  // A stopped try, with its result, while the next try is due.
  std::optional<std::pair<SlotResult, Text>> retry_due_;
  bool port_emptied_ = false;
  bool found_told_ = false;
  bool asked_ = false;  // the press was asked for: it is made once
  bool stopped_ = false;
  bool ended_ = false;
  bool confirming_ = false;
  bool finished_ = false;
  // Last, so that it goes first: S then refers to none of its devices.
  std::unique_ptr<ProgramHidController> controller_;
};

}  // namespace kr29
