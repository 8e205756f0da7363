/*
 * Wires a simulated instrument, a fake window and a virtual clock to the program's real handlers.
 * Backend opens the instrument and wraps its handle in Connection, so feature reports pass the
 * test's hooks on their way to and from the simulator. RunUntil drives the timers, whose ticks run
 * the handlers, and Sent reads back from the instrument's trace what they sent.
 */
#include "tests/support/sim_program/sim_program.h"

#include <algorithm>
#include <utility>

#include "device/commands.h"
#include "update/update.h"
#include "window/window_handlers.h"

namespace kr29::testing {

// The instrument's handle, with the program's hooks in front of it.
class SimProgram::Connection : public HidConnection {
 public:
  Connection(SimProgram& program, std::unique_ptr<HidConnection> inner)
      : program_(program), inner_(std::move(inner)) {}
  int FeatureReportLength() override { return inner_->FeatureReportLength(); }
  int SendFeatureReport(std::span<const std::uint8_t, kReportSize> report) override {
    // A reply is fetched by a separate call that does not name its command, so the read hooks rely
    // on the last one sent.
    last_command_ = report[kCommandByte];
    if (program_.BeforeSend) {
      // The hook gets a copy; the report passed on below is still the caller's own.
      Report copy;
      std::copy(report.begin(), report.end(), copy.begin());
      program_.BeforeSend(copy);
    }
    return inner_->SendFeatureReport(report);
  }
  int GetFeatureReport(std::span<std::uint8_t, kReportSize> report) override {
    // Fails before the inner read, so the simulator does not see this read at all.
    if (program_.FailReadsOfCommand != 0 && last_command_ == program_.FailReadsOfCommand) {
      return -1;
    }
    const int received = inner_->GetFeatureReport(report);
    // Failed and empty reads pass through unaltered.
    if (received > 0 && program_.AlterReply) {
      program_.AlterReply(last_command_, report);
    }
    return received;
  }
  int ReadInputReport(std::span<std::uint8_t> buffer, int timeout_ms) override {
    return inner_->ReadInputReport(buffer, timeout_ms);
  }

 private:
  SimProgram& program_;
  std::unique_ptr<HidConnection> inner_;
  std::uint8_t last_command_ = 0;
};

std::vector<HidDeviceInfo> SimProgram::Backend::ListDevices() {
  return {{"sim:kr29", 0xFF4D, 0xF524, true}};
}

std::unique_ptr<HidConnection> SimProgram::Backend::Open(const std::string& /*path*/,
                                                         OpenError& error) {
  auto connection = program_.Instrument.Connect();
  if (!connection) {
    error = OpenError::Gone;
    return nullptr;
  }
  error = OpenError::None;
  return std::make_unique<Connection>(program_, std::move(connection));
}

std::unique_ptr<HidWriteLock> SimProgram::Backend::LockForWriting(const std::string& /*path*/,
                                                                  WriteLockError& error) {
  return program_.Instrument.LockForWriting(error);
}

void HoldOnFakeView(ProgramState& S, FakeView& view, Clock& clock, HidDevice& instrument) {
  instrument.CheckOut();
  S.MForm = &view;
  S.SystemClock = &clock;
  S.CurrentDevice = &instrument;
  S.ModelText = u"29";
  // The callbacks hold S by reference, so S must outlive every tick and click on the view.
  view.OnTimerTick = [&S](TimerId timer) { TimerTick(S, timer); };
  view.OnUpdateClick = [&S] { B1Click(S); };
  view.OnClearLogClick = [&S] { Button1Click(S); };
}

SimProgram::SimProgram() {
  HoldOnFakeView(S, View, Clock, device_);
}

void SimProgram::Reattach() {
  S.CurrentDevice = &device_;
  S.SerialRead = false;
}

bool SimProgram::RunUntil(const std::function<bool()>& done, std::int64_t limit_us) {
  return View.Timers.RunUntil(done, limit_us);
}

bool SimProgram::UpdateArmed() const {
  return View.Timers.IsEnabled(TimerId::Timer2) || View.Timers.IsEnabled(TimerId::Timer3);
}

bool SimProgram::RunUpdate() {
  // The button gets 5 s of virtual time to come on, since the view ignores a click while it is
  // disabled.
  if (!RunUntil([this] { return View.UpdateEnabled; }, 5'000'000)) {
    return false;
  }
  View.ClickUpdate();
  // The result is dropped: true means that the click was made, and UpdateArmed still holds if the
  // default 120 s ran out.
  RunUntil([this] { return !UpdateArmed(); });
  return true;
}

std::vector<Report> SimProgram::Sent() const {
  std::vector<Report> out;
  for (const TransferRecord& record : Instrument.Trace()) {
    // Selects by direction alone, whether or not the transfer succeeded.
    if (record.Direction == TransferRecord::Op::Set) {
      out.push_back(record.Bytes);
    }
  }
  return out;
}

std::vector<Report> SimProgram::Sent(std::uint8_t command) const {
  std::vector<Report> out;
  for (const Report& report : Sent()) {
    if (report[kCommandByte] == command) {
      out.push_back(report);
    }
  }
  return out;
}

std::vector<std::uint8_t> Parameters(const Report& report) {
  return {report[kP1], report[kP2], report[kP3], report[kP4]};
}

}  // namespace kr29::testing
