/*
 * Turns each listing of the system's devices into slots, one per selected USB port, and passes the
 * listing on to every slot. A device pass decides once whether it takes new instruments, adds the
 * missing slots, then hands the same listing to all of them, new ones included. Slots stay in the
 * map until the destructor, so a port is given a slot and a row only once. The time of the first
 * pass starts the one-shot wait, and the questions about the run's end are answered from that
 * time, the slots and the board's rows.
 */
#include "bench/bench_supervisor.h"

#include <algorithm>
#include <utility>

#include "discovery/discovery_handlers.h"
#include "journal/journal_format.h"

namespace kr29 {

// The queue takes its places from `options_`, since the parameter has been moved from by then;
// this needs `options_` declared before `queue_`.
BenchSupervisor::BenchSupervisor(HidBackend& system, BenchOptions options, RowBoard& board,
                                 MakeSlotHost make, Clock& clock)
    : system_(system),
      options_(std::move(options)),
      board_(board),
      make_(std::move(make)),
      clock_(clock),
      queue_(options_.MaxWriting) {}

BenchSupervisor::~BenchSupervisor() {
  slots_.clear();
}

// A device without a location is refused, because the location is the key of its slot.
bool BenchSupervisor::Selected(const HidDeviceInfo& info) const {
  if (info.VendorID != kInstrumentVendorID || info.ProductID != kInstrumentProductID ||
      info.Location.empty()) {
    return false;
  }
  const std::vector<std::string>& ports = options_.Ports;
  return ports.empty() || std::find(ports.begin(), ports.end(), info.Location) != ports.end();
}

std::vector<HidDeviceInfo> BenchSupervisor::Present() {
  std::vector<HidDeviceInfo> present = system_.ListDevices();
  std::erase_if(present, [this](const HidDeviceInfo& info) { return !Selected(info); });
  return present;
}

void BenchSupervisor::DevicesChanged() {
  // The first pass takes every instrument there, however short the wait.
  const bool first_pass = !first_pass_us_;
  if (first_pass) {
    first_pass_us_ = clock_.NowMicroseconds();
  }
  const bool takes_any = first_pass || TakesAnyInstrument();
  const bool takes_new = takes_any || AwaitsAnInstrument();
  const std::vector<HidDeviceInfo> listing = system_.ListDevices();
  for (const HidDeviceInfo& info : listing) {
    // Slots added earlier in this loop count too, so two listed devices with one location share a
    // slot.
    if (takes_new && Selected(info) && !slots_.contains(info.Location)) {
      SlotSetup setup;
      setup.Slot = board_.AddRow(info.Location);
      setup.Location = info.Location;
      setup.System = &system_;
      setup.Policy = &options_.Policy;
      setup.Board = &board_;
      setup.Queue = &queue_;
      setup.Erased = erased_;
      setup.Awaited = &awaited_;
      // Fixed when the slot is made: a port first taken after the wait stays a retries-only one.
      setup.RetriesOnly = !takes_any;
      slots_.emplace(info.Location, make_(setup));
    }
  }
  for (auto& [location, slot] : slots_) {
    // The listing is captured by value, as the call may run on the slot's thread after this pass
    // has returned.
    slot->Run([listing](BenchSlot& s) { s.DevicesChanged(listing); });
  }
}

int BenchSupervisor::StopAll(const Text& result, const std::function<void()>& stopped) {
  for (auto& [location, slot] : slots_) {
    slot->Run([result, stopped](BenchSlot& s) {
      s.Stop(result);
      if (stopped) {
        stopped();
      }
    });
  }
  return static_cast<int>(slots_.size());
}

bool BenchSupervisor::TakesNewInstruments() {
  return TakesAnyInstrument() || AwaitsAnInstrument();
}

bool BenchSupervisor::AwaitsAnInstrument() const {
  return awaited_.AnyAwaited(clock_.NowMicroseconds(), options_.WaitMicroseconds);
}

// With a first pass at 10,000,000 and a wait of 3,000,000, a new port is taken up to and including
// 13,000,000, or until each listed port has its slot. With no ports listed, only the time closes
// it.
bool BenchSupervisor::TakesAnyInstrument() {
  if (options_.Policy.Watch || !first_pass_us_) {
    return true;
  }
  const std::vector<std::string>& ports = options_.Ports;
  const bool every_port_taken =
      !ports.empty() && std::all_of(ports.begin(), ports.end(), [this](const std::string& port) {
        return slots_.contains(port);
      });
  return !every_port_taken &&
         clock_.NowMicroseconds() - *first_pass_us_ <= options_.WaitMicroseconds;
}

bool BenchSupervisor::OneShotOver() {
  // `AllEnded` is false without rows, so the empty map is asked about separately; otherwise a run
  // that found nothing would not end.
  return !TakesNewInstruments() && (slots_.empty() || AllEnded());
}

std::vector<std::string> BenchSupervisor::AskedForButAbsent() const {
  std::vector<std::string> absent;
  for (const std::string& port : options_.Ports) {
    if (!slots_.contains(port)) {
      absent.push_back(port);
    }
  }
  const std::vector<BenchRow> rows = board_.Rows();
  for (const Text& serial : options_.Policy.Serials) {
    if (std::none_of(rows.begin(), rows.end(),
                     [&serial](const BenchRow& row) { return row.Serial == serial; })) {
      absent.push_back(ToUtf8(serial));
    }
  }
  return absent;
}

bool BenchSupervisor::AllEnded() const {
  const std::vector<BenchRow> rows = board_.Rows();
  return !rows.empty() &&
         std::all_of(rows.begin(), rows.end(), [](const BenchRow& row) { return row.Result; });
}

}  // namespace kr29
