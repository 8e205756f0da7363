/*
 * Drives one port of the bench through the program's own update handlers, with a view in place of
 * the window. Poll ticks and device changes come in; when the view enables the update,
 * UpdateOffered decides whether this instrument is to be written and asks the shared queue for a
 * turn, and Press then calls B1Click. UpdateBegan and UpdateEnded report the write, after which
 * the slot confirms it, arms a retry or finishes. Finish takes effect once per round, and only
 * BeginRound, used when watching, opens another. Each turn taken in the queue must be given back
 * with Leave, or the slots behind it wait on.
 */
#include "bench/bench_slot.h"

#include <algorithm>
#include <cassert>
#include <iostream>
#include <utility>

#include "device/commands.h"
#include "device/hid_device.h"
#include "image/firmware_image.h"
#include "state/update_session.h"
#include "update/update.h"
#include "window/window_handlers.h"

namespace kr29 {

namespace {
const Text kQueued = u"в очереди";
}  // namespace

BenchSlot::BenchSlot(const SlotSetup& setup, SlotPorts ports)
    : setup_(setup),
      ports_(std::move(ports)),
      board_(*setup.Board),
      view_(*setup.Board, setup.Slot, *ports_.Timers, setup.Policy->LowBatteryWrite),
      pinned_(*setup.System, setup.Location),
      tracing_(pinned_, ports_.Traces != nullptr ? &trace_ : nullptr),
      retries_left_(setup.Policy->Retries) {
  S_.MForm = &view_;
  S_.SystemClock = ports_.SystemClock;
  S_.ErasedInstruments = setup.Erased;
  S_.UpdateEvents = this;
  if (ports_.Journal != nullptr) {
    // The journal is built on journal_file_, so the file comes first.
    journal_file_.emplace(*ports_.Journal, *ports_.JournalTurns, setup.Slot);
    journal_.emplace(*journal_file_, ports_.JournalErrors ? *ports_.JournalErrors : std::cerr);
    journal_->Attach(S_);
  }
  view_.OnUpdateEnabled = [this](bool enabled) {
    if (enabled) {
      UpdateOffered();
    }
  };
  FormCreate(S_, nullptr);
  // Created last, once the view, the events and the journal it can reach through S_ are in place.
  controller_ = std::make_unique<ProgramHidController>(S_, tracing_, *ports_.Ui);
}

BenchSlot::~BenchSlot() {
  // The controller goes before the pointers are cleared, while all it can reach through S_ still
  // stands.
  controller_.reset();
  S_.Journal = nullptr;
  S_.UpdateEvents = nullptr;
}

void BenchSlot::Start() {
  view_.SetTimerEnabled(TimerId::Timer1, true);
  controller_->Controller().Start();
}

void BenchSlot::Tick(TimerId timer) {
  // The handler runs first; the checks below read the state it has left.
  Run([this, timer] { TimerTick(S_, timer); });
  if (UpdateRunning(S_)) {
    ShowWriteTime();
  }
  if (timer != TimerId::Timer1) {
    return;
  }
  if (!found_told_ && S_.SerialRead && !S_.InstrumentSerial.empty()) {
    TellFound();
  }
  // Another program writes it: the poll sends it nothing, and it is not this bench's to write.
  if (!asked_ && !stopped_ && view_.LastStatus() == HeldByAnotherProgram) {
    asked_ = true;
    Finish(SlotResult::Busy, HeldByAnotherProgram);
  }
  if (confirming_) {
    Confirm();
  }
}

void BenchSlot::TellFound() {
  found_told_ = true;
  // The row is filled before the event is told, because the event's text is made from the row.
  board_.Change(setup_.Slot, [this](BenchRow& row) {
    row.Firmware = S_.InstrumentVersion;
    row.FirmwareComplete = S_.InstrumentState == FirmwareComplete;
    row.BatteryMillivolts = S_.BatteryMillivolts;
  });
  board_.Tell({BenchEvent::Kind::Found, setup_.Slot, {}, {}});
}

void BenchSlot::DevicesChanged(const std::vector<HidDeviceInfo>& listing) {
  pinned_.SetListing(listing);
  NoticeNewInstrument();
  // Stays set until a press, a taken-over retry or a new round clears it. An instrument unplugged
  // and put back is thus noticed even if its path is the same.
  port_emptied_ = port_emptied_ || pinned_.ListDevices().empty();
  if (retry_due_ && port_emptied_) {
    GiveUpRetry();
  }
  controller_->Controller().PostDeviceChanged();
}

void BenchSlot::Stop(const Text& result) {
  // Set before anything else, so that EndTries leaves no retry for another port and a queued Press
  // gives its turn back.
  stopped_ = true;
  if (retry_due_) {
    GiveUpRetry();
  }
  if (UpdateRunning(S_)) {
    Run([this, &result] { FormClose(S_, result); });
  } else if (confirming_) {
    // Written, but never read back.
    confirming_ = false;
    Finish(SlotResult::NotConfirmed, UpdateSucceeded);
  } else {
    // Every instrument found has its end, so that the counts add up.
    Finish(setup_.RetriesOnly ? SlotResult::NotSelected : SlotResult::StoppedBeforeErase, result);
  }
}

// True only when watching, after a round has ended with no confirmation pending, and when the
// device is a different one or the port has been empty since the press.
bool BenchSlot::NewInstrumentAfterTheEnd() const {
  return setup_.Policy->Watch && finished_ && !confirming_ && S_.CurrentDevice != nullptr &&
         (port_emptied_ || S_.CurrentDevice->Path() != pressed_path_);
}

bool BenchSlot::PressedInstrumentAttached() const {
  return S_.CurrentDevice != nullptr && !port_emptied_ &&
         S_.CurrentDevice->Path() == pressed_path_ && S_.InstrumentSerial == pressed_serial_;
}

void BenchSlot::GiveUpRetry() {
  // The pair is copied out, as the reset destroys it.
  const auto [result, text] = *retry_due_;
  retry_due_.reset();
  EndTries(result, text);
}

void BenchSlot::EndTries(SlotResult result, const Text& text) {
  // Only a one-shot run passes the tries on, and only with a serial by which another port can
  // recognise the instrument.
  if (retries_left_ > 0 && !stopped_ && !setup_.Policy->Watch && !pressed_serial_.empty()) {
    // Handed over before Finish, so whoever sees this slot finished can already find the retry.
    setup_.Awaited->Await(
        {pressed_serial_, retries_left_, result, text, record_, S_.SystemClock->NowMicroseconds()});
  }
  Finish(result, text);
}

bool BenchSlot::TakeAwaitedRetry() {
  std::optional<AwaitedRetry> retry = setup_.Awaited->Take(S_.InstrumentSerial);
  if (!retry) {
    return false;
  }
  retries_left_ = retry->RetriesLeft;
  // With the earlier result in retry_due_, Press treats this as a retry: it uses up a try and
  // falls back on that result if the press is refused.
  retry_due_.emplace(retry->Result, retry->ResultText);
  record_ = retry->Record;
  // The try is for the instrument in this port now.
  pressed_path_ = S_.CurrentDevice != nullptr ? S_.CurrentDevice->Path() : std::string();
  pressed_serial_ = S_.InstrumentSerial;
  port_emptied_ = false;
  return true;
}

void BenchSlot::BeginRound() {
  // stopped_ is left alone, so a stop outlasts the rounds.
  asked_ = ended_ = finished_ = found_told_ = port_emptied_ = false;
  retries_left_ = setup_.Policy->Retries;
  record_.clear();
  board_.Change(setup_.Slot, [](BenchRow& row) {
    row.Result.reset();
    row.ResultText.clear();
    row.Blocks = 0;
    row.FirmwareBefore.clear();
    row.WriteSeconds.reset();
  });
}

void BenchSlot::UpdateOffered() {
  if (NewInstrumentAfterTheEnd()) {
    BeginRound();
  }
  if (retry_due_ && !PressedInstrumentAttached()) {
    GiveUpRetry();
  }
  // The view can enable the update again and again; asked_ lets one offer per round through, until
  // a retry clears it.
  if (asked_ || stopped_) {
    return;
  }
  if (setup_.Policy->ListOnly) {
    asked_ = true;
    return;
  }
  const std::vector<Text>& wanted = setup_.Policy->Serials;
  if (!wanted.empty() &&
      std::find(wanted.begin(), wanted.end(), S_.InstrumentSerial) == wanted.end()) {
    asked_ = true;
    Finish(SlotResult::NotSelected, {});
    return;
  }
  // One shot: an instrument offered before in another port (unplugged and back within the
  // wait) is written again only for a try it has left.
  const bool first_offer = setup_.Awaited->FirstOffer(S_.InstrumentSerial);
  // TakeAwaitedRetry stands last because it removes the retry from the shared list; it must run
  // only when the answer depends on it.
  if (!setup_.Policy->Watch && !retry_due_ && (setup_.RetriesOnly || !first_offer) &&
      !TakeAwaitedRetry()) {
    asked_ = true;
    Finish(SlotResult::NotSelected, {});
    return;
  }
  asked_ = true;
  // The press runs after the poll tick that offered it, as a click would.
  if (setup_.Queue->Enter([this] { ports_.Ui->Post([this] { Press(); }); })) {
    ports_.Ui->Post([this] { Press(); });
  } else {
    board_.Change(setup_.Slot, [](BenchRow& row) { row.Queued = true; });
    board_.Tell({BenchEvent::Kind::Queued, setup_.Slot, kQueued, {}});
  }
}

void BenchSlot::Press() {
  // A matching, complete version does not count as current while ReloadNeeded is set.
  const bool current = S_.InstrumentVersion == ImageVersion &&
                       S_.InstrumentState == FirmwareComplete && !S_.ReloadNeeded;
  // The stop may have come while the slot was waiting in the queue. Stop has then given the
  // result, and only the turn is returned.
  if (stopped_ || (setup_.Policy->SkipCurrent && current)) {
    setup_.Queue->Leave();
    if (!stopped_) {
      Finish(SlotResult::Current, u"уже " + ImageVersion);
    }
    return;
  }
  board_.Change(setup_.Slot, [this](BenchRow& row) {
    row.Queued = false;
    row.Pressing = true;
    row.FirmwareBefore = S_.InstrumentVersion;
  });
  // Remembered so that a retry goes only to this same instrument, by path and serial.
  pressed_path_ = S_.CurrentDevice != nullptr ? S_.CurrentDevice->Path() : std::string();
  pressed_serial_ = S_.InstrumentSerial;
  port_emptied_ = false;
  if (retry_due_) {
    StartTrace();
  }
  // Emptied before B1Click, during which UpdateEnded may already arm the next retry.
  const std::optional<std::pair<SlotResult, Text>> earlier_try = std::exchange(retry_due_, {});
  if (earlier_try) {
    // Retries of 2 allow three writes: the count goes from 2 to 1 to 0, and a failure at 0 ends
    // the tries.
    --retries_left_;
  }
  ended_ = false;
  Run([this] { B1Click(S_); });
  board_.Change(setup_.Slot, [](BenchRow& row) { row.Pressing = false; });
  // An update that ran and ended within the press has given its turn back in UpdateEnded; leaving
  // here as well would do it twice.
  if (UpdateRunning(S_) || ended_) {
    return;
  }
  setup_.Queue->Leave();
  // A retry refused: the try before it left the instrument erased, and its end is the word.
  if (earlier_try) {
    Finish(earlier_try->first, earlier_try->second);
    return;
  }
  // Refused before any erase: the press's own words say why.
  if (view_.TakeBatteryRefusal()) {
    const std::string millivolts = std::to_string(S_.BatteryMillivolts.value_or(0));
    Finish(SlotResult::LowBattery,
           u"пропущен: батарея " + Text(millivolts.begin(), millivolts.end()) + u" мВ");
  } else if (view_.LastLog() == HeldByAnotherProgram) {
    Finish(SlotResult::Busy, HeldByAnotherProgram);
  } else if (view_.LastLog() == WriteBitsNotSet) {
    Finish(SlotResult::WriteBits, WriteBitsNotSet);
  } else {
    Finish(SlotResult::Failed, view_.LastLog());
  }
}

void BenchSlot::ShowWriteTime() {
  const std::int64_t seconds = (S_.SystemClock->NowMicroseconds() - write_began_us_) / 1'000'000;
  // The row changes at most once per second of writing: 2,999,999 microseconds still show as 2.
  if (seconds != shown_seconds_) {
    shown_seconds_ = seconds;
    board_.Change(setup_.Slot, [seconds](BenchRow& row) { row.WriteSeconds = seconds; });
  }
}

void BenchSlot::UpdateBegan() {
  if (ports_.Writing != nullptr) {
    ports_.Writing->Began();
  }
  write_began_us_ = S_.SystemClock->NowMicroseconds();
  shown_seconds_ = 0;
  board_.Change(setup_.Slot, [](BenchRow& row) {
    row.Writing = true;
    row.WriteSeconds = 0;
    row.Blocks = 0;
  });
  // Read before the Begin event, which carries it. It stays empty without a journal.
  record_ = journal_ ? journal_->OpenRecord() : std::string();
  board_.Tell({BenchEvent::Kind::Begin, setup_.Slot, {}, record_});
}

void BenchSlot::UpdateEnded(const Text& result) {
  ended_ = true;
  ShowWriteTime();
  if (ports_.Writing != nullptr) {
    ports_.Writing->Ended(result);
  }
  // As the journal counts them: the blocks the instrument confirmed.
  board_.Change(setup_.Slot, [this](BenchRow& row) {
    row.Writing = false;
    row.Blocks = S_.BlocksConfirmed;
  });
  // The turn is returned before the result is confirmed, so another slot can write while this one
  // waits to be read back.
  setup_.Queue->Leave();
  if (result == UpdateSucceeded) {
    confirming_ = true;  // once the next poll has read the instrument again
  } else if (retries_left_ > 0 && !stopped_ && result != UpdateStoppedByOperator &&
             PressedInstrumentAttached()) {
    retry_due_.emplace(ResultOf(result), result);
    asked_ = false;  // the next offer presses again
  } else {
    EndTries(ResultOf(result), result);
  }
}

// Called on each Timer1 tick while confirming. With the device present but its serial not yet
// read, it does nothing and waits for a later tick.
void BenchSlot::Confirm() {
  if (S_.CurrentDevice == nullptr) {
    confirming_ = false;
    Finish(SlotResult::NotConfirmed, UpdateSucceeded);
  } else if (S_.SerialRead && !S_.InstrumentSerial.empty()) {
    confirming_ = false;
    // A successful write counts as Ok only if the instrument itself reports the image's version
    // and a complete state.
    const bool holds_image =
        S_.InstrumentVersion == ImageVersion && S_.InstrumentState == FirmwareComplete;
    Finish(holds_image ? SlotResult::Ok : SlotResult::NotConfirmed, UpdateSucceeded);
  }
}

// The outcome arrives as text and is matched against the known messages; an unknown one becomes
// Failed. The text for a lost instrument is built from S_, so it is compared as S_ stands now.
SlotResult BenchSlot::ResultOf(const Text& result) const {
  if (result == UpdateEraseFailed) {
    return SlotResult::EraseFailed;
  }
  if (result == UpdateBlockFailed) {
    return SlotResult::BlockFailed;
  }
  if (result == UpdateMarkFailed) {
    return SlotResult::MarkFailed;
  }
  if (result == UpdateInputReport) {
    return SlotResult::InputReport;
  }
  if (result == UpdateStoppedByOperator) {
    return SlotResult::Interrupted;
  }
  if (result == InstrumentLost(S_)) {
    return SlotResult::Lost;
  }
  return SlotResult::Failed;
}

void BenchSlot::Finish(SlotResult result, const Text& text) {
  // The first result of a round stands, so callers need not check whether another path has
  // finished already.
  if (finished_) {
    return;
  }
  finished_ = true;
  board_.Change(setup_.Slot, [&](BenchRow& row) {
    row.Result = result;
    row.ResultText = text;
  });
  // NotSelected is set in the row without an End event.
  if (result != SlotResult::NotSelected) {
    board_.Tell({BenchEvent::Kind::End, setup_.Slot, text, record_});
  }
}

void BenchSlot::NoticeNewInstrument() {
  const std::vector<HidDeviceInfo> here = pinned_.ListDevices();
  const std::string path = here.empty() ? std::string() : here.back().Path;
  if (!path.empty() && path != seen_path_) {
    board_.Change(setup_.Slot, [&path](BenchRow& row) { row.Node = path; });
    StartTrace();
  }
  // An empty port clears the path, so an instrument coming back under the same path starts a new
  // trace.
  seen_path_ = path;
}

void BenchSlot::StartTrace() {
  if (ports_.Traces != nullptr) {
    ports_.Traces->Open(trace_, setup_.Location, *ports_.SystemClock);
  }
}

// With RunHandler set, the caller of the bench decides how the handler is run; without it the
// handler is called directly.
void BenchSlot::Run(const std::function<void()>& handler) {
  if (ports_.RunHandler) {
    ports_.RunHandler(handler);
  } else {
    handler();
  }
}

}  // namespace kr29
