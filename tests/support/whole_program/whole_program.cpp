/*
 * Runs the program's real handlers against simulated instruments in virtual time and checks after
 * each outermost handler that the update kept its promises. Ticks and clicks enter through Handle,
 * which first lets Loop run queued UI calls and input reports; Settle then checks the invariants
 * and the journal once no handler runs and no update step is armed. Every transfer of an
 * instrument comes back through Transfer, which feeds the invariants and fires the actions a test
 * armed with At. SecondCopy is another program state on the same clock, backend and UI thread.
 */
#include "tests/support/whole_program/whole_program.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

#include "image/firmware_image.h"
#include "journal/journal_reading.h"
#include "state/update_session.h"
#include "update/update.h"
#include "window/window_handlers.h"

namespace kr29::testing {

namespace {

// Compared with whole log lines: only a line exactly like this counts as a success, here and in
// CheckJournal.
const Text kSuccess = u"Прошивка успешно";

}  // namespace

// XOR with a nonzero value changes every byte (0xFF becomes 0xA5), so the result differs from the
// image at every position and a block left unwritten shows up in a comparison.
std::vector<std::uint8_t> OlderFirmware() {
  std::vector<std::uint8_t> flash(FirmwareImage.begin(), FirmwareImage.end());
  for (std::uint8_t& byte : flash) {
    byte ^= 0x5A;
  }
  return flash;
}

// The address stands in P1 to P3, high byte first, and a block is 16 bytes: FirmwareFlashStart +
// 0x20 gives block 2. The result means something only for a report that carries a flash address.
int BlockIndexOf(const Report& report) {
  const std::int32_t address = report[kP1] << 16 | report[kP2] << 8 | report[kP3];
  return (address - FirmwareFlashStart) / 16;
}

// A negative block or mark matches anything. A mark also demands that the report addresses the
// state cell, so the same data byte written elsewhere does not match.
bool Step::Matches(const Report& sent) const {
  if (sent[kCommandByte] != command) {
    return false;
  }
  if (block >= 0 && BlockIndexOf(sent) != block) {
    return false;
  }
  return mark < 0 || (sent[kP3] == FirmwareStateCell && sent[kD0] == mark);
}

// Leaves out the parts that match anything: command 63 with mark 1 and no block gives "command 63
// mark 1".
std::string Name(const Step& step) {
  std::string name = "command " + std::to_string(step.command);
  if (step.block >= 0) {
    name += " block " + std::to_string(step.block);
  }
  if (step.mark >= 0) {
    name += " mark " + std::to_string(step.mark);
  }
  return name;
}

// GoogleTest takes only letters, digits and underscores in the names of parameterized tests, hence
// no spaces.
std::string TestName(std::string name) {
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

void WatchedView::AppendLog(const Text& line) {
  FakeView::AppendLog(line);
  // Called after the line is stored, so the callback already finds it in Log.
  if (OnAppendLog) {
    OnAppendLog(line);
  }
}

WholeProgram::WholeProgram(std::function<void(const std::string&)> on_violation)
    : on_violation_(std::move(on_violation)) {
  Invariants.OnViolation = on_violation_;
  S.MForm = &View;
  Journal.Attach(S);
  S.SystemClock = &Clock;
  FormCreate(S, nullptr);
  View.OnTimerTick = [this](TimerId timer) {
    // A pass delivered first may stop the timer, and a stopped timer's tick never comes.
    Loop();
    // Handle raises depth_, so a tick delivered inside another handler does not settle the program
    // halfway through.
    if (View.Timers.IsEnabled(timer)) {
      Handle([this, timer] { TimerTick(S, timer); });
    }
  };
  View.OnUpdateClick = [this] {
    Invariants.PressBegan();
    // Taken before the click's handler runs, so each record the press opens is missing from this
    // set; CheckJournal tells the press's record by that. emplace also throws away the set of the
    // press before.
    records_at_press_.emplace();
    for (const JournalRecord& record : JournalRecords()) {
      records_at_press_->insert(record.Record);
    }
    Handle([this] { B1Click(S); });
  };
  View.OnClearLogClick = [this] { Handle([this] { Button1Click(S); }); };
  View.WhileMessageBoxOpen = [this](std::size_t box) {
    Loop();
    if (WhileBoxOpen) {
      WhileBoxOpen(box);
    }
    // Ticks that fall due while the box is open are delivered nested in the handler that opened
    // it. Under Handle depth_ is already above zero then, so the at-rest checks wait until the
    // box's handler has returned.
    View.Timers.RunFor(BoxOpenForUs);
    Loop();
  };
  View.OnAppendLog = [this](const Text& line) {
    if (line == kSuccess) {
      ++successes_;
      Invariants.SuccessLogged();
    }
  };
  discovery_ = std::make_unique<SimulatedHidAttachment>(S, Ui);
  HidDeviceController& controller = discovery_->Controller();
  controller.OnDeviceData = [this, bound = controller.OnDeviceData](
                                HidDevice& device, std::span<const std::uint8_t> data) {
    // Counted before the bound handler runs: a hand-over nested inside it then starts from a count
    // that already includes this report and waits for its own.
    ++reports_handed_;
    // Marks the device as busy for as long as its handler runs, nested loops included; Loop holds
    // back its further reports by this path.
    handing_.push_back(device.Path());
    bound(device, data);
    handing_.pop_back();
  };
}

WholeProgram::~WholeProgram() {
  // Readers waiting on an instrument wake at its unplug instead of at their time-out.
  Ui.Close();
  for (Attached& attached : instruments_) {
    // Detached before the unplug, so a transfer that ends now no longer reaches Transfer, the
    // invariants or a test's armed actions.
    attached.instrument->OnTransfer = nullptr;
    attached.instrument->Unplug();
  }
  // Ended explicitly while S, Ui and the instruments it works with still exist.
  discovery_.reset();
}

// The instrument starts unplugged and is watched only once its flash and serial number are set.
// The returned reference stays good when more instruments are added, since each one lives in its
// own allocation.
SimulatedInstrument& WholeProgram::NewInstrument(const std::string& name) {
  Attached& attached = instruments_.emplace_back();
  attached.instrument = std::make_unique<SimulatedInstrument>(Clock);
  SimulatedInstrument& instrument = *attached.instrument;
  instrument.SetFlash(OlderFirmware());
  // Every instrument has a serial number of its own; the first keeps the model's.
  if (instruments_.size() > 1) {
    // The number is the place in order of creation, so the second instrument gets
    // NumberedSerial(2).
    instrument.SetSerialNumber(
        InstrumentModel::NumberedSerial(static_cast<int>(instruments_.size())));
  }
  instrument.Unplug();
  instrument.OnTransfer = [this, &instrument](Stage stage, const Report& bytes, bool accepted) {
    Transfer(instrument, stage, bytes, accepted);
  };
  Invariants.Watch(instrument, name);
  return instrument;
}

WholeProgram::Attached& WholeProgram::Find(const SimulatedInstrument& instrument) {
  const auto it = std::find_if(instruments_.begin(), instruments_.end(), [&](const Attached& a) {
    return a.instrument.get() == &instrument;
  });
  // Instruments are told apart by address: only one made by this program's NewInstrument may be
  // passed in.
  assert(it != instruments_.end());
  return *it;
}

const WholeProgram::Attached& WholeProgram::Find(const SimulatedInstrument& instrument) const {
  // The cast only reuses the search above, which changes nothing; the result goes out as const
  // again.
  return const_cast<WholeProgram*>(this)->Find(instrument);
}

void WholeProgram::Plug(SimulatedInstrument& instrument) {
  if (instrument.IsPluggedIn()) {
    return;
  }
  Find(instrument).path = discovery_->Backend().PlugInstrument(instrument);
  // However it goes (pulled out, or dropping off in a transfer), the invariants hear of it.
  instrument.OnUnplugged = [this, &instrument, gone = instrument.OnUnplugged] {
    // The invariants hear of it first, then the callback that stood here after plugging runs.
    Invariants.Unplugged(instrument);
    gone();
  };
}

void WholeProgram::Unplug(SimulatedInstrument& instrument) {
  // Uses the path stored by the last Plug, so the instrument must have been plugged in through it.
  discovery_->Backend().Unplug(Find(instrument).path);
}

std::string WholeProgram::PlugOther(std::uint16_t vendor_id, std::uint16_t product_id) {
  return discovery_->Backend().PlugDevice(vendor_id, product_id);
}

std::string WholeProgram::PlugUnidentified() {
  return discovery_->Backend().PlugUnidentified();
}

void WholeProgram::UnplugOther(const std::string& path) {
  discovery_->Backend().Unplug(path);
}

// Arms an action that runs once, at the first transfer of this instrument that is at this stage
// and whose last sent report matches the step.
void WholeProgram::At(SimulatedInstrument& instrument, Stage stage, const Step& step,
                      std::function<void()> action) {
  armed_.push_back({&instrument, stage, step, std::move(action)});
}

// Actions already run stay in armed_ marked done, so they are filtered out. A test that ends with
// a count above zero armed a step that never came.
std::size_t WholeProgram::PendingActions() const {
  return static_cast<std::size_t>(
      std::count_if(armed_.begin(), armed_.end(), [](const Armed& a) { return !a.done; }));
}

void WholeProgram::Transfer(SimulatedInstrument& instrument, Stage stage, const Report& bytes,
                            bool accepted) {
  Attached& attached = Find(instrument);
  if (stage == Stage::BeforeSend) {
    // Kept for the stages that follow: they are matched by the report last sent, so an action can
    // also be armed on the reading of a command's reply.
    attached.last_sent = bytes;
    Invariants.Sending(instrument, bytes);
  } else if (stage == Stage::AfterSend && accepted) {
    attached.received.push_back(bytes);
    Invariants.Received(instrument, bytes);
  } else if (stage == Stage::AfterSend) {
    // A send that was not accepted never reached the instrument; it goes to the invariants as lost
    // and stays out of `received`.
    Invariants.Lost(instrument, bytes);
  }
  // A copy, because an action below may cause further transfers that overwrite last_sent.
  const Report sent = attached.last_sent;
  // By index: an action may arm further ones.
  for (std::size_t i = 0; i < armed_.size(); ++i) {
    if (!armed_[i].done && armed_[i].instrument == &instrument && armed_[i].stage == stage &&
        armed_[i].step.Matches(sent)) {
      // Marked before the action runs, or a matching transfer made inside the action would fire it
      // again.
      armed_[i].done = true;
      // Copied out because arming further actions can move the stored one while it runs. The size
      // is read anew on each round, so an action armed here for the same stage and step still
      // fires on this transfer.
      const std::function<void()> action = armed_[i].action;
      action();
    }
  }
  if (OnEveryTransfer) {
    OnEveryTransfer(instrument, stage, sent);
  }
}

void WholeProgram::InputReport(SimulatedInstrument& from) {
  // Only queues the report; Loop hands it over. A test may therefore call this in the middle of a
  // transfer.
  reports_due_.push_back(&from);
}

void WholeProgram::Loop() {
  Ui.Drain();
  // A reader hands over one report at a time: while the handler of a device's report runs (a
  // message box open inside it), that device's next report waits for a later turn.
  std::vector<SimulatedInstrument*> later;
  while (!reports_due_.empty()) {
    SimulatedInstrument& from = *reports_due_.front();
    // Taken off before the hand-over, since a message box opened by the handler runs Loop again on
    // the same queue and would deliver it twice.
    reports_due_.erase(reports_due_.begin());
    if (std::find(handing_.begin(), handing_.end(), Find(from).path) != handing_.end()) {
      later.push_back(&from);
    } else {
      HandOver(from);
    }
  }
  // Held-back reports return to the front, ahead of those queued meanwhile. With A, B, A due while
  // A's handler runs, B is handed over and A, A remain.
  reports_due_.insert(reports_due_.begin(), later.begin(), later.end());
}

void WholeProgram::HandOver(SimulatedInstrument& from) {
  const std::string& path = Find(from).path;
  const std::vector<HidDevice*> listed = discovery_->Controller().Devices();
  const bool read = from.IsPluggedIn() && std::any_of(listed.begin(), listed.end(), [&](auto* d) {
                      return d->Path() == path && d->IsPluggedIn() && d->IsCheckedOut();
                    });
  if (!read) {
    // The report is dropped: with the instrument unplugged, unlisted or not checked out, the wait
    // below would only run into its limit.
    return;
  }
  // Read before sending, as the wait below ends when the count moves on from this value.
  const int before = reports_handed_;
  discovery_->Backend().SendInputReport(path, {0x00, 0x29});
  // The reader runs on a thread of its own: wait for its hand-over, however long it takes.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (reports_handed_ == before && std::chrono::steady_clock::now() < limit) {
    // Any queued call ends this wait, not just the report's, so the loop goes by the count. The
    // limit is in real time because the reader is a real thread that the virtual clock does not
    // drive.
    Ui.WaitForCall(std::chrono::milliseconds(100));
    Ui.Drain();
  }
  if (reports_handed_ == before) {
    on_violation_("an input report from " + path + " was never handed over");
  }
}

void WholeProgram::Handle(const std::function<void()>& handler) {
  Loop();
  ++depth_;
  handler();
  --depth_;
  // Only the outermost handler settles; inside a nested one the update may be between two steps,
  // and the at-rest promises do not hold yet.
  if (depth_ == 0) {
    Settle();
  }
}

void WholeProgram::Settle() {
  Loop();
  // depth_ is tested again because Settle is also called directly, and because a report handed
  // over by Loop can start new timers.
  if (depth_ == 0 && !UpdateArmed()) {
    Invariants.AtRest();
    CheckJournal();
  }
}

std::vector<JournalRecord> WholeProgram::JournalRecords() {
  // value() throws when there is no result, so a failed reading is not taken for an empty journal.
  std::vector<JournalRecord> records =
      LastRecords(JournalFile, {}, JournalFile.Text.size()).value();
  // A test may have put other copies' records in it.
  const std::string own = JournalFile.WriterId() + "-";
  // The dash belongs to the prefix: without it, writer "a1" would also claim the records of writer
  // "a12".
  std::erase_if(records, [&own](const JournalRecord& r) { return !r.Record.starts_with(own); });
  return records;
}

// Checks two things while no update runs: every record of this copy is finished, and the record
// opened by the last press tells the same story as the log.
void WholeProgram::CheckJournal() {
  if (UpdateRunning(S)) {
    return;  // a press's question or message box is open
  }
  const std::vector<JournalRecord> records = JournalRecords();
  for (const JournalRecord& record : records) {
    if (!record.Finished()) {
      on_violation_("journal: record " + record.Record + " left open with no update running");
    }
  }
  // The log is cleared at every press: it speaks of the last press, if that one was recorded.
  // Its record is the one opened since; an older record's later line (the poll's remark on an
  // instrument erased earlier) does not make that record the press's.
  if (!records_at_press_) {
    return;
  }
  std::vector<const JournalRecord*> opened_since;
  for (const JournalRecord& record : records) {
    if (!records_at_press_->contains(record.Record)) {
      opened_since.push_back(&record);
    }
  }
  // A press that opened no record leaves nothing to compare the log with.
  if (opened_since.empty()) {
    return;
  }
  if (opened_since.size() > 1) {
    on_violation_("journal: one press opened " + std::to_string(opened_since.size()) + " records");
  }
  const JournalRecord& last = *opened_since.back();
  const bool succeeded = last.Result == ToUtf8(UpdateSucceeded);
  const bool logged_success =
      std::find(View.Log.begin(), View.Log.end(), kSuccess) != View.Log.end();
  const bool logged_stop =
      std::find(View.Log.begin(), View.Log.end(), UpdateStoppedLine) != View.Log.end();
  // Exactly one ending must be logged, and it must be the record's. A succeeded record with the
  // success line and no stop line passes; a failed record with neither line is reported, since
  // succeeded and logged_stop are then both false.
  if (succeeded != logged_success || succeeded == logged_stop) {
    on_violation_("journal: the last record says \"" + last.Result + "\" but the log says " +
                  (logged_success ? "success" : "no success") + (logged_stop ? " and stop" : ""));
  }
  if (succeeded && last.Blocks != kBlockCount) {
    on_violation_("journal: a completed update with " + std::to_string(last.Blocks) + " blocks");
  }
}

// Timer1 is left out: it drives the poll, which also runs while no update is under way.
bool WholeProgram::UpdateArmed() const {
  return View.Timers.IsEnabled(TimerId::Timer2) || View.Timers.IsEnabled(TimerId::Timer3);
}

bool WholeProgram::RunUntil(const std::function<bool()>& done, std::int64_t limit_us) {
  // Hands over what was queued before the call, so `done` is not judged on a stale state. The
  // Settle after the run does the same for what the last tick left behind, but no longer changes
  // the returned value.
  Settle();
  const bool held = View.Timers.RunUntil(done, limit_us);
  Settle();
  return held;
}

void WholeProgram::RunUntilIdle() {
  // The longest update runs 6657 block ticks plus the retries' pauses: far below this.
  RunUntil([this] { return !UpdateArmed(); }, 600'000'000);
}

bool WholeProgram::PressUpdate(std::int64_t limit_us) {
  if (!RunUntil([this] { return View.UpdateEnabled; }, limit_us)) {
    return false;
  }
  // The click returns with the update's timers armed; the blocks themselves go out on ticks, which
  // RunUntilIdle delivers.
  View.ClickUpdate();
  RunUntilIdle();
  return true;
}

// Returns an empty string when a fresh update succeeds, else the reason why not, for the test's
// message.
std::string WholeProgram::NewAttemptCompletes(SimulatedInstrument& instrument) {
  // Drops armed actions and the faults of all instruments, so that nothing a test planned disturbs
  // the new attempt.
  armed_.clear();
  for (Attached& attached : instruments_) {
    attached.instrument->ClearFaults();
  }
  if (!instrument.IsPluggedIn()) {
    return "the instrument is not attached";
  }
  if (!RunUntil([this] { return View.UpdateEnabled; }, 2'000'000)) {
    return "no new attempt offered: the Update button stayed off, status \"" + Utf8(View.Status) +
           "\", poll " + (View.Timers.IsEnabled(TimerId::Timer1) ? "on" : "off");
  }
  if (S.CurrentDevice == nullptr || S.CurrentDevice->Path() != Find(instrument).path) {
    return "the Update button came back for another device";
  }
  if (const auto last = S.CurrentDevice->LastInputReportUs()) {
    // Puts the click at least InputReportQuietUs after the device's last input report: if that
    // came 300 us ago, the timers run for the remaining InputReportQuietUs - 300. A quiet time
    // already over gives a negative rest, which max turns into zero.
    View.Timers.RunFor(
        std::max<std::int64_t>(0, *last + InputReportQuietUs - Clock.NowMicroseconds()));
    Settle();
  }
  // successes_ counts over the program's whole life, so only the difference tells about this
  // attempt.
  const int before = successes_;
  View.ClickUpdate();
  RunUntilIdle();
  const std::vector<std::uint8_t> flash = instrument.Flash();
  // The log alone is not believed: there must be exactly one new success line, a flash equal to
  // the image in length and content, and a state cell at 1.
  if (successes_ != before + 1 ||
      !std::equal(flash.begin(), flash.end(), FirmwareImage.begin(), FirmwareImage.end()) ||
      instrument.Memory(FirmwareStateCell) != 1) {
    std::string log;
    for (const Text& line : View.Log) {
      log += " | " + Utf8(line);
    }
    return "the new attempt did not complete; log:" + log;
  }
  return "";
}

// Lists only reports the instrument accepted, in order of arrival; a negative command selects them
// all.
std::vector<Report> WholeProgram::Received(const SimulatedInstrument& instrument,
                                           int command) const {
  std::vector<Report> out;
  for (const Report& report : Find(instrument).received) {
    if (command < 0 || report[kCommandByte] == command) {
      out.push_back(report);
    }
  }
  return out;
}

// Shares the first copy's clock, UI thread and backend, the last through a tracing wrapper. The
// object's address in the file name keeps copies that live at the same time from writing into one
// trace.
SecondCopy::SecondCopy(WholeProgram& first)
    : View(first.Clock),
      first_(first),
      trace_path_({(std::filesystem::temp_directory_path() /
                    ("kr29-second-copy-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)) +
                     ".jsonl"))
                       .string()}),
      traced_(first.Backend(), &trace_) {
  if (!trace_.Open(trace_path_.path, first.Clock)) {
    // The members are already built, so trace_path_ still removes the file when this throws.
    throw std::runtime_error("the second copy cannot write its trace to " + trace_path_.path);
  }
  S.MForm = &View;
  S.SystemClock = &first.Clock;
  FormCreate(S, nullptr);
  // Ticks go straight to the handler, without the first copy's Loop and depth_.
  View.OnTimerTick = [this](TimerId timer) { TimerTick(S, timer); };
  View.OnUpdateClick = [this] { B1Click(S); };
  controller_ = std::make_unique<ProgramHidController>(S, traced_, first.Ui);
  // Started last, with the trace open and the view wired, so the first transfers are traced as
  // well.
  controller_->Controller().Start();
  // Runs the calls waiting on the shared UI thread, which this copy's controller uses too.
  first.Settle();
}

SecondCopy::~SecondCopy() {
  FormClose(S);
  // Its readers hand their reports over to the first copy's UI thread, which is the one that
  // ends this copy and so runs no call meanwhile: one caught handing a report over would wait
  // for it while the controller's end waits for the reader. The first copy ends next.
  first_.Ui.Close();
}

bool SecondCopy::WaitForUpdateButton(std::int64_t limit_us) {
  return View.Timers.RunUntil([this] { return View.UpdateEnabled; }, limit_us);
}

void SecondCopy::RunUntilIdle() {
  View.Timers.RunUntil(
      [this] {
        // Run each time the condition is tested, because this copy's timers alone do not drain the
        // shared UI thread. It may also check the first copy's invariants and journal, if that
        // copy is at rest.
        first_.Settle();
        return !View.Timers.IsEnabled(TimerId::Timer2) && !View.Timers.IsEnabled(TimerId::Timer3);
      },
      600'000'000);
}

void SecondCopy::PollNow() {
  // Calls the handler directly: the clock stands still, Timer1's phase is kept, and it works even
  // with Timer1 stopped.
  View.OnTimerTick(TimerId::Timer1);
}

SecondCopy::TemporaryPath::~TemporaryPath() {
  std::error_code ignored;
  // The overload with an error code does not throw on a file system error, which a destructor must
  // not let out.
  std::filesystem::remove(path, ignored);
}

std::string SecondCopy::TraceText() const {
  // Read anew on every call; a file that cannot be opened gives an empty text.
  std::ifstream file(trace_path_.path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::size_t SecondCopy::Transfers() const {
  const std::string text = TraceText();
  // Counts ended lines, so a last line without its newline is not included.
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool SecondCopy::HasLogged(const Text& line) const {
  return std::find(View.Log.begin(), View.Log.end(), line) != View.Log.end();
}

}  // namespace kr29::testing
