/*
 * Builds simulated instruments on one latency clock, gives each its faults and plugs it into a
 * backend. A device change only sets a flag, on whatever thread it happens. The timer that Watch
 * starts looks at the system regularly, plugs instruments that have been out long enough into new
 * ports, and turns the flag into a call to the watcher.
 */
#include "sim/demo/bench_sim_system.h"

#include <array>
#include <string>
#include <utility>

#include "app/program_timer.h"
#include "device/commands.h"

namespace kr29 {

namespace {

using namespace std::chrono_literals;

// How often the notices and the technician look at the system, and how long an unplugged
// instrument stays out.
constexpr int kLookMs = 20;
constexpr auto kOutOfPort = 300ms;

std::string Port(int k) {
  return "sim-" + std::to_string(k);
}

}  // namespace

// A look at the system on the watching thread's timer: instruments moved, changes told.
class BenchSimSystem::Notices {
 public:
  Notices(BenchSimSystem& system, std::function<void()> on_change)
      : system_(system), on_change_(std::move(on_change)), look_(kLookMs, [this] { Look(); }) {
    look_.SetEnabled(true);
  }

 private:
  void Look() {
    // Goes first: a replug sets `changed_` before PlugInstrument returns, so this same look tells
    // it.
    system_.MoveUnplugged();
    // Changes since the last look merge into one call; one that arrives during the call is told at
    // the next look.
    if (system_.changed_.exchange(false)) {
      on_change_();
    }
  }

  BenchSimSystem& system_;
  std::function<void()> on_change_;
  ProgramTimer look_;
};

BenchSimSystem::BenchSimSystem(const BenchSimSetup& setup)
    : clock_(setup.SharedLinkMicroseconds > 0 ? setup.SharedLinkMicroseconds
                                              : setup.LatencyMicroseconds,
             LatencyClock::Ending::Slept,
             setup.SharedLinkMicroseconds > 0 ? &shared_link_ : nullptr),
      count_(setup.Instruments) {
  const bool delayed = setup.SharedLinkMicroseconds > 0 || setup.LatencyMicroseconds > 0;
  for (int k = 1; k <= count_; ++k) {
    SimulatedInstrument& instrument = instruments_.emplace_back(clock_);
    instrument.SetLatency(delayed ? 1 : 0);
    instrument.KeepTraceInMemory(false);
    std::array<std::uint8_t, 12> serial{0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB,
                                        0xED, 0x0F, 0x10, 0x32, 0x54, 0x76};
    // The last two bytes carry k, high byte first: 300 gives 0x01, 0x2C. Serials therefore differ
    // up to 65535.
    serial[10] = static_cast<std::uint8_t>(k >> 8);
    serial[11] = static_cast<std::uint8_t>(k);
    instrument.SetSerialNumber(serial);
    for (const SimFault& fault : setup.Faults) {
      if (fault.Instrument == k) {
        Apply(instrument, fault);
      }
    }
    backend_.PlugInstrument(instrument, Port(k));
  }
  // Registered after the first plugs, so that they don't count as changes.
  listening_ = backend_.ListenForDeviceChanges([this] { changed_ = true; });
}

void BenchSimSystem::Apply(SimulatedInstrument& instrument, const SimFault& fault) {
  switch (fault.What) {
    case SimFault::Kind::Unplug:
      instrument.UnplugAtBlock(fault.Block);
      moving_.push_back({&instrument});
      break;
    case SimFault::Kind::Checksum:
      instrument.WrongChecksumAtBlock(fault.Block);
      break;
    case SimFault::Kind::EraseFails:
      instrument.SetEraseFails(true);
      break;
    case SimFault::Kind::InputReport: {
      // Once the block is in.
      auto sent = std::make_shared<std::atomic<bool>>(false);
      // The flag is shared because std::function needs a copyable callable and an atomic isn't
      // one. It is tested last, so only the wanted block uses it up, and that block sent again
      // brings no second report.
      instrument.OnTransfer = [&instrument, block = fault.Block, sent](
                                  SimulatedInstrument::TransferStage stage, const Report& bytes,
                                  bool accepted) {
        if (stage == SimulatedInstrument::TransferStage::AfterSend && accepted &&
            bytes[kCommandByte] == CmdWriteBlock && InstrumentModel::BlockIndex(bytes) == block &&
            !sent->exchange(true)) {
          instrument.SendInputReport({0x00, 0x29});
        }
      };
      break;
    }
  }
}

// The first look that finds an instrument out stamps the time, and the first at least 300 ms later
// plugs it into a new port: with 4 instruments, the first moved goes to sim-5. Each record is
// moved once.
void BenchSimSystem::MoveUnplugged() {
  const auto now = std::chrono::steady_clock::now();
  for (Moving& moving : moving_) {
    if (moving.moved || moving.instrument->IsPluggedIn()) {
      continue;
    }
    if (moving.unplugged == std::chrono::steady_clock::time_point{}) {
      moving.unplugged = now;
    } else if (now - moving.unplugged >= kOutOfPort) {
      moving.moved = true;
      backend_.PlugInstrument(*moving.instrument, Port(count_ + ++moved_));
    }
  }
}

std::shared_ptr<void> BenchSimSystem::Watch(std::function<void()> on_change) {
  changed_ = false;
  return std::make_shared<Notices>(*this, std::move(on_change));
}

}  // namespace kr29
