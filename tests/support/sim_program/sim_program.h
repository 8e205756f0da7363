#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/hid_device.h"
#include "ports/hid_backend.h"
#include "sim/instrument/simulated_instrument.h"
#include "state/program_state.h"
#include "tests/support/fake_view.h"
#include "tests/support/virtual_clock.h"

namespace kr29::testing {

// Makes `S` a running program on `view`: `instrument` checked out and held as its current
// device (already announced), pauses on `clock`, the window's ticks and clicks sent to the
// real handlers.
void HoldOnFakeView(ProgramState& S, FakeView& view, Clock& clock, HidDevice& instrument);

// A fresh program with the simulated instrument held as its current, checked-out device:
// the window's timer ticks, the Update click and the clear click reach the real handlers,
// and everything runs in virtual time.
class SimProgram {
 public:
  SimProgram();
  SimProgram(const SimProgram&) = delete;
  SimProgram& operator=(const SimProgram&) = delete;

  // The device was dropped, as an input report or a removal notice would.
  void DropDevice() { S.CurrentDevice = nullptr; }

  // Runs before every report the program sends, with that report.
  std::function<void(const Report&)> BeforeSend;
  // The device is found again, as the next enumeration would: held, serial number unread.
  void Reattach();

  // Runs on every reply the program reads, with the command it answers; may change it.
  std::function<void(std::uint8_t command, std::span<std::uint8_t, kReportSize> reply)> AlterReply;
  // Every read of the reply to this command fails (0: none).
  std::uint8_t FailReadsOfCommand = 0;

  // Runs the window's timers until `done` holds or `limit_us` of virtual time passed.
  bool RunUntil(const std::function<bool()>& done, std::int64_t limit_us = 120'000'000);
  // Polls until the Update button is enabled, clicks it and runs until no update step is
  // armed any more. False when the button never came on.
  bool RunUpdate();
  bool UpdateArmed() const;

  // The reports the program sent, in order; with a code, only that command's.
  std::vector<Report> Sent() const;
  std::vector<Report> Sent(std::uint8_t command) const;

  VirtualClock Clock;
  FakeView View{Clock};
  SimulatedInstrument Instrument{Clock};
  ProgramState S;

 private:
  class Connection;
  class Backend : public HidBackend {
   public:
    explicit Backend(SimProgram& program) : program_(program) {}
    std::vector<HidDeviceInfo> ListDevices() override;
    std::unique_ptr<HidConnection> Open(const std::string& path, OpenError& error) override;
    std::unique_ptr<HidWriteLock> LockForWriting(const std::string& path,
                                                 WriteLockError& error) override;

   private:
    SimProgram& program_;
  };

  Backend backend_{*this};
  HidDevice device_{backend_, backend_.ListDevices().front()};
};

// The report's parameter bytes P1..P4, for readable comparisons.
std::vector<std::uint8_t> Parameters(const Report& report);

}  // namespace kr29::testing
