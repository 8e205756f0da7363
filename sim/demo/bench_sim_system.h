#pragma once

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/backend/simulated_hid_backend.h"
#include "sim/demo/demo_clocks.h"
#include "sim/demo/sim_fault.h"
#include "sim/instrument/simulated_instrument.h"

namespace kr29 {

// How the bench demo's instruments are simulated.
struct BenchSimSetup {
  int Instruments = 0;          // on ports sim-1 ... sim-N
  int LatencyMicroseconds = 0;  // per transfer
  // Per transfer, every instrument's in turn through one lock, as hidraw before 5.17; 0: none.
  int SharedLinkMicroseconds = 0;
  std::vector<SimFault> Faults;
};

// The bench demo's simulated system: its instruments with the faults asked of them. One that
// its fault unplugged is plugged back a moment later into a port of its own past the others,
// sim-(N+1), sim-(N+2), ..., as a technician moving it to another hub port.
class BenchSimSystem {
 public:
  explicit BenchSimSystem(const BenchSimSetup& setup);
  BenchSimSystem(const BenchSimSystem&) = delete;
  BenchSimSystem& operator=(const BenchSimSystem&) = delete;

  HidBackend& Backend() { return backend_; }
  // The system's device-change notices, each told by calling `on_change` from the event loop
  // of the thread that asked, for as long as what it returns lives; the technician works
  // there too.
  std::shared_ptr<void> Watch(std::function<void()> on_change);

 private:
  class Notices;
  struct Moving {
    SimulatedInstrument* instrument;
    std::chrono::steady_clock::time_point unplugged{};
    bool moved = false;
  };

  void Apply(SimulatedInstrument& instrument, const SimFault& fault);
  // Plugs every instrument unplugged a moment ago into its new port.
  void MoveUnplugged();

  std::mutex shared_link_;
  LatencyClock clock_;
  const int count_;
  // Before the backend, which lets go of them when it goes.
  std::deque<SimulatedInstrument> instruments_;
  SimulatedHidBackend backend_;
  std::vector<Moving> moving_;
  int moved_ = 0;
  std::atomic<bool> changed_ = false;
  std::unique_ptr<DeviceChangeNotices> listening_;
};

}  // namespace kr29
