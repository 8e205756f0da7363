/*
 * Joins a virtual clock, a fake view and a simulated instrument into one ProgramState, so device
 * code runs without hardware. Calls go from the state's CurrentDevice through HidDevice and the
 * backend into the instrument, whose trace is read back through Sends() and Reads().
 */
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "device/hid_device.h"
#include "ports/hid_backend.h"
#include "sim/instrument/simulated_instrument.h"
#include "state/program_state.h"
#include "tests/support/fake_view.h"
#include "tests/support/virtual_clock.h"

namespace kr29::testing {

// A backend with exactly one device: the simulated instrument.
class InstrumentBackend : public HidBackend {
 public:
  // Keeps a reference, so the instrument must outlive the backend.
  explicit InstrumentBackend(SimulatedInstrument& instrument) : instrument_(instrument) {}
  std::vector<HidDeviceInfo> ListDevices() override { return {{"sim:kr29", 0xFF4D, 0xF524, true}}; }
  // The path is ignored, as there is one device to open. A null connection is reported as Gone.
  std::unique_ptr<HidConnection> Open(const std::string& /*path*/, OpenError& error) override {
    auto connection = instrument_.Connect();
    error = connection ? OpenError::None : OpenError::Gone;
    return connection;
  }
  std::unique_ptr<HidWriteLock> LockForWriting(const std::string& /*path*/,
                                               WriteLockError& error) override {
    return instrument_.LockForWriting(error);
  }

 private:
  SimulatedInstrument& instrument_;
};

// A program holding the simulated instrument as its current, checked-out device.
struct InstrumentBench {
  // Runs after the members declared further down have been built, so Device is ready to be checked
  // out.
  InstrumentBench() {
    Device.CheckOut();
    S.MForm = &View;
    S.SystemClock = &Clock;
    S.CurrentDevice = &Device;
  }

  std::vector<TransferRecord> Transfers(TransferRecord::Op op) const {
    std::vector<TransferRecord> out;
    for (const TransferRecord& record : Instrument.Trace()) {
      if (record.Direction == op) {
        out.push_back(record);
      }
    }
    return out;
  }
  std::vector<TransferRecord> Sends() const { return Transfers(TransferRecord::Op::Set); }
  std::vector<TransferRecord> Reads() const { return Transfers(TransferRecord::Op::Get); }

  // The order matters: members are built top to bottom, and each of the four after Clock takes an
  // earlier one in its initialiser.
  VirtualClock Clock;
  FakeView View{Clock};
  SimulatedInstrument Instrument{Clock};
  InstrumentBackend Backend{Instrument};
  HidDevice Device{Backend, Backend.ListDevices().front()};
  ProgramState S;
};

}  // namespace kr29::testing
