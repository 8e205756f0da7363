/*
 * Runs the real supervisor and its slots against simulated instruments, with time moved on by hand
 * from the test's thread. RunUntil adds one step to the bench's time, lets the supervisor take in
 * device changes, then brings each Host up to that time. The supervisor gets its hosts from
 * MakeHost, which looks up the instrument by port, so an instrument has to be added before a slot
 * can be made for it. Transfers pass through the hook set by Watch, which feeds the instrument's
 * invariants and marks when an input report is due.
 */
#include "tests/core/bench/virtual_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <sstream>

#include "device/commands.h"
#include "image/firmware_image.h"
#include "tests/support/whole_program/whole_program.h"

namespace kr29::testing {

namespace {

// Virtual time moves in whole steps, so a limit is rounded up: from 0, a limit of 2500 runs to
// 1000, 2000 and 3000.
constexpr std::int64_t kStepUs = 1000;

}  // namespace

std::size_t ErasesOf(const SimulatedInstrument& instrument) {
  return ErasesOf(instrument.Trace());
}

std::size_t ErasesOf(const std::vector<TransferRecord>& trace) {
  std::size_t erases = 0;
  for (const TransferRecord& record : trace) {
    // The comparison adds 0 or 1. Direction is tested first, because in a get record the byte at
    // that index belongs to a reply and names no command.
    erases +=
        record.Direction == TransferRecord::Op::Set && record.Bytes[kCommandByte] == CmdEraseFlash;
  }
  return erases;
}

// One slot's world: its clock, timers and UI queue, and the slot itself.
class VirtualBench::Host : public SlotHost, public SlotTimers {
 public:
  // The timer callback goes through slot_, which is still empty while timers_ is built; it must
  // not be called before emplace has filled it.
  Host(VirtualClock& clock, const SlotSetup& setup, FakeJournalFile& journal, std::mutex& turns,
       WritingCount& writing, TraceFolder* traces)
      : clock_(clock), timers_(clock, [this](TimerId timer) { slot_->Tick(timer); }) {
    SlotPorts ports;
    ports.SystemClock = &clock_;
    ports.Ui = &ui_;
    ports.Timers = this;
    ports.Journal = &journal;
    ports.JournalTurns = &turns;
    ports.JournalErrors = &journal_errors_;
    ports.Writing = &writing;
    ports.Traces = traces;
    slot_.emplace(setup, ports);
    // Started only after emplace has returned, so that a tick or posted call that follows finds
    // slot_ filled.
    slot_->Start();
  }
  ~Host() override {
    // Readers waiting for the UI thread give up; the slot then joins them.
    ui_.Close();
    slot_.reset();
  }

  void Run(std::function<void(BenchSlot&)> call) override {
    ui_.Post([this, call = std::move(call)] { call(*slot_); });
  }
  void SetEnabled(TimerId timer, bool enabled) override { timers_.SetEnabled(timer, enabled); }

  // Runs this world up to `until_us`.
  void RunTo(std::int64_t until_us) {
    // Drained on both sides of the ticks: calls already waiting run before time moves, and calls
    // the ticks post run before the next world has its turn.
    ui_.Drain();
    // Two worlds share a clock once an instrument has moved to another port: the second then
    // finds it there already, and takes the ticks due by then.
    timers_.RunFor(std::max<std::int64_t>(0, until_us - clock_.NowMicroseconds()));
    ui_.Drain();
  }
  // Waits for a reader thread's hand-over and runs it.
  void TakeHandOver() {
    // These thirty seconds are real time, since the call comes from another thread. On a timeout
    // the assertion leaves this function without draining.
    ASSERT_TRUE(ui_.WaitForCall(std::chrono::seconds(30)));
    ui_.Drain();
  }
  const std::string& Location() const { return location_; }
  void SetLocation(std::string location) { location_ = std::move(location); }

 private:
  VirtualClock& clock_;
  QueuedUiThread ui_;
  VirtualTimers timers_;
  std::ostringstream journal_errors_;
  std::string location_;
  // Declared last, so it is destroyed before the queue, timers and error stream that its ports
  // point at.
  std::optional<BenchSlot> slot_;
};

VirtualBench::VirtualBench(BenchOptions options) {
  // The notice only sets a flag. The device pass itself runs from RunUntil, at the start of a
  // step, and not in the middle of a plug or unplug.
  notices_ = backend_.ListenForDeviceChanges([this] { change_due_ = true; });
  supervisor_ = std::make_unique<BenchSupervisor>(
      backend_, std::move(options), Board,
      [this](const SlotSetup& setup) { return MakeHost(setup); }, supervisor_clock_);
}

// The order matters: notices stop first, then each hook is cleared before the final check, so
// transfers made while the slots close no longer reach the invariants. The supervisor goes before
// the members its slots point at.
VirtualBench::~VirtualBench() {
  notices_.reset();
  for (Instrument& instrument : instruments_) {
    instrument.model->OnTransfer = nullptr;
    instrument.invariants.AtRest();
  }
  supervisor_.reset();
}

std::unique_ptr<SlotHost> VirtualBench::MakeHost(const SlotSetup& setup) {
  const auto on_port = std::find_if(instruments_.begin(), instruments_.end(),
                                    [&](const Instrument& i) { return i.port == setup.Location; });
  assert(on_port != instruments_.end());
  auto host = std::make_unique<Host>(*on_port->clock, setup, Journal, journal_turns_, Writing,
                                     traces_ ? &*traces_ : nullptr);
  host->SetLocation(setup.Location);
  // The caller owns the host; this plain pointer is never taken out again, so the host must
  // outlive the last RunUntil.
  hosts_.push_back(host.get());
  return host;
}

SimulatedInstrument& VirtualBench::AddInstrument(std::string port) {
  Instrument& added = instruments_.emplace_back();
  // The new entry is already counted, so the first unnamed instrument is "sim-1".
  added.port = port.empty() ? "sim-" + std::to_string(instruments_.size()) : std::move(port);
  added.clock = std::make_unique<VirtualClock>();
  // An instrument added in the middle of a run starts at the bench's present time, not at zero.
  added.clock->AdvanceTo(now_us_);
  added.model = std::make_unique<SimulatedInstrument>(*added.clock);
  SimulatedInstrument& model = *added.model;
  model.SetFlash(OlderFirmware());
  model.SetSerialNumber(InstrumentModel::NumberedSerial(static_cast<int>(instruments_.size())));
  added.invariants.OnViolation = [](const std::string& broken) { ADD_FAILURE() << broken; };
  added.invariants.Watch(model, added.port);
  Watch(added);
  // Plugged in last, when firmware, serial number and hook are all in place.
  added.path = backend_.PlugInstrument(model, added.port);
  return model;
}

void VirtualBench::TraceInto(const std::string& folder) {
  traces_.emplace(
      folder, [this] { return Journal.Now(); }, trace_errors_, "bench");
}

void VirtualBench::Watch(Instrument& instrument) {
  SimulatedInstrument& model = *instrument.model;
  // The hook keeps a reference into instruments_. That is a deque, so adding more at the back
  // leaves the reference valid.
  model.OnTransfer = [this, &instrument](SimulatedInstrument::TransferStage stage,
                                         const Report& bytes, bool accepted) {
    using Stage = SimulatedInstrument::TransferStage;
    if (stage == Stage::BeforeSend) {
      // Only a press reads the option bits.
      if (bytes[kCommandByte] == CmdReadOptionBits) {
        instrument.invariants.PressBegan();
      }
      instrument.invariants.Sending(*instrument.model, bytes);
    } else if (stage == Stage::AfterSend && accepted) {
      instrument.invariants.Received(*instrument.model, bytes);
      if (bytes[kCommandByte] == CmdWriteBlock &&
          BlockIndexOf(bytes) == instrument.input_report_block) {
        // Only marked here, inside the slot's own transfer; HandInputReports sends the report
        // after the slot's world has run.
        instrument.input_report_due = true;
      }
    } else if (stage == Stage::AfterSend) {
      instrument.invariants.Lost(*instrument.model, bytes);
    }
  };
}

void VirtualBench::Replug(SimulatedInstrument& model, const std::string& port) {
  Instrument& instrument = Find(model);
  backend_.Unplug(instrument.path);
  // The new port is stored so that MakeHost can find the instrument there. Its clock stays the
  // same, so the old slot and the new one share it.
  instrument.port = port;
  instrument.path = backend_.PlugInstrument(model, port);
}

void VirtualBench::ErasedEarlier(SimulatedInstrument& model, const Text& serial) {
  Find(model).invariants.ErasedEarlier(model);
  supervisor_->Erased().insert(serial);
}

void VirtualBench::Unplug(SimulatedInstrument& model) {
  backend_.Unplug(Find(model).path);
}

void VirtualBench::InputReportAt(SimulatedInstrument& instrument, int block) {
  Find(instrument).input_report_block = block;
}

VirtualBench::Instrument& VirtualBench::Find(const SimulatedInstrument& model) {
  // Matched by address: the model must be the very object AddInstrument returned.
  const auto it = std::find_if(instruments_.begin(), instruments_.end(),
                               [&](const Instrument& i) { return i.model.get() == &model; });
  assert(it != instruments_.end());
  return *it;
}

const VirtualBench::Instrument& VirtualBench::Find(const SimulatedInstrument& model) const {
  return const_cast<VirtualBench*>(this)->Find(model);
}

const VirtualClock& VirtualBench::ClockOf(const SimulatedInstrument& instrument) const {
  return *Find(instrument).clock;
}

BenchRow VirtualBench::RowOf(const std::string& port) const {
  for (const BenchRow& row : Board.Rows()) {
    if (row.Port == port) {
      return row;
    }
  }
  // The failure is recorded without stopping the test, and the caller goes on with a default row.
  ADD_FAILURE() << "no row for " << port;
  return {};
}

void VirtualBench::HandInputReports(Host& host) {
  for (Instrument& instrument : instruments_) {
    if (instrument.input_report_due && instrument.port == host.Location()) {
      // Cleared before sending, so one mark gives one report. Waiting for the hand-over keeps its
      // handling in this virtual step, however slow the reader thread is.
      instrument.input_report_due = false;
      ASSERT_TRUE(backend_.SendInputReport(instrument.path, {0x00, 0x29}));
      host.TakeHandOver();
    }
  }
}

bool VirtualBench::RunUntil(const std::function<bool()>& done, std::int64_t limit_us) {
  const std::int64_t end = now_us_ + limit_us;
  while (now_us_ < end) {
    now_us_ += kStepUs;
    supervisor_clock_.AdvanceTo(now_us_);
    if (change_due_) {
      // Cleared before the pass, so a change reported during it is kept for the next step.
      change_due_ = false;
      supervisor_->DevicesChanged();
    }
    // By index: a device pass may add a slot.
    for (std::size_t i = 0; i < hosts_.size(); ++i) {
      hosts_[i]->RunTo(now_us_);
      HandInputReports(*hosts_[i]);
    }
    // Asked only after a full step: a condition that holds from the start still costs one
    // millisecond, and a limit of zero returns false without asking.
    if (done()) {
      return true;
    }
  }
  return false;
}

}  // namespace kr29::testing
