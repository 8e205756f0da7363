/*
 * Keeps the present devices in one list under a mutex and answers listing, opening and claiming
 * from it. A plug adds an entry with a fresh path, an unplug erases it, and both then tell the
 * listener. The mutex isn't recursive, so the listener and an instrument's Unplug, which can come
 * back into the backend, are called after it is released. An instrument's entry goes through its
 * OnUnplugged callback, whether it was told to unplug or dropped off by itself.
 */
#include "sim/backend/simulated_hid_backend.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "discovery/discovery_handlers.h"

namespace kr29 {

// A mouse or keyboard as far as the program can tell: no feature reports, input reports
// on command, every handle dead once it is unplugged.
class SimulatedHidBackend::OtherDevice {
 public:
  class Connection;

  // Reports are appended and never removed, since each connection keeps its own position in the
  // list.
  void Queue(const std::vector<std::uint8_t>& report) {
    {
      std::lock_guard lock(mutex_);
      reports_.push_back(report);
    }
    // Several connections may be waiting in Read and each has to see the report, so waking one
    // would not do.
    ready_.notify_all();
  }

  void Unplug() {
    {
      std::lock_guard lock(mutex_);
      plugged_in_ = false;
    }
    ready_.notify_all();
  }

  std::size_t Queued() {
    std::lock_guard lock(mutex_);
    return reports_.size();
  }

  // Returns -1 once unplugged, 0 on timeout, otherwise the bytes copied. `cursor` is the caller's
  // and moves one whole report per call: a 5-byte report read into a 3-byte buffer returns 3, and
  // its last 2 bytes are not offered again.
  int Read(std::size_t& cursor, std::span<std::uint8_t> buffer, int timeout_ms) {
    std::unique_lock lock(mutex_);
    const bool ready = ready_.wait_for(lock, std::chrono::milliseconds(std::max(timeout_ms, 0)),
                                       [&] { return !plugged_in_ || cursor < reports_.size(); });
    // Tested before `ready`, so reports still unread at the unplug are not delivered.
    if (!plugged_in_) {
      return -1;
    }
    if (!ready) {
      return 0;
    }
    const std::vector<std::uint8_t>& report = reports_[cursor++];
    const std::size_t length = std::min(report.size(), buffer.size());
    std::copy_n(report.begin(), length, buffer.begin());
    return static_cast<int>(length);
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  bool plugged_in_ = true;
  std::vector<std::vector<std::uint8_t>> reports_;
};

// Shares ownership of the device, so a read after the entry is erased still finds it and returns
// -1. The cursor starts at the present count: with 3 reports queued before opening, the first one
// read is the fourth.
class SimulatedHidBackend::OtherDevice::Connection : public HidConnection {
 public:
  explicit Connection(std::shared_ptr<OtherDevice> device)
      : device_(std::move(device)), cursor_(device_->Queued()) {}

  int FeatureReportLength() override { return 0; }
  int SendFeatureReport(std::span<const std::uint8_t, kReportSize>) override { return -1; }
  int GetFeatureReport(std::span<std::uint8_t, kReportSize>) override { return -1; }
  int ReadInputReport(std::span<std::uint8_t> buffer, int timeout_ms) override {
    return device_->Read(cursor_, buffer, timeout_ms);
  }

 private:
  std::shared_ptr<OtherDevice> device_;
  std::size_t cursor_;
};

SimulatedHidBackend::SimulatedHidBackend() = default;

// The instruments outlive the backend, so the callbacks that captured `this` have to be cleared.
SimulatedHidBackend::~SimulatedHidBackend() {
  const std::lock_guard lock(mutex_);
  for (Entry& entry : entries_) {
    if (entry.instrument) {
      entry.instrument->OnUnplugged = nullptr;
    }
  }
}

std::string SimulatedHidBackend::PlugInstrument(SimulatedInstrument& instrument,
                                                const std::string& location) {
  {
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_) {
      if (entry.instrument == &instrument) {
        return entry.info.Path;  // already present
      }
    }
  }
  // Done before the entry is added, so the new path can't be opened ahead of the replug.
  instrument.Replug();
  Entry entry;
  entry.info.VendorID = kInstrumentVendorID;
  entry.info.ProductID = kInstrumentProductID;
  entry.info.Location = location;
  entry.instrument = &instrument;
  return Add(std::move(entry));
}

std::string SimulatedHidBackend::PlugDevice(std::uint16_t vendor_id, std::uint16_t product_id) {
  Entry entry;
  entry.info.VendorID = vendor_id;
  entry.info.ProductID = product_id;
  entry.other = std::make_shared<OtherDevice>();
  return Add(std::move(entry));
}

std::string SimulatedHidBackend::PlugUnidentified() {
  Entry entry;
  entry.info.Identified = false;
  return Add(std::move(entry));
}

std::string SimulatedHidBackend::Add(Entry entry) {
  std::string path;
  {
    const std::lock_guard lock(mutex_);
    // Numbers are not reused, so a stale path can't reach a later device.
    entry.info.Path = "/sim/hidraw" + std::to_string(next_node_++);
    path = entry.info.Path;
    if (SimulatedInstrument* instrument = entry.instrument) {
      instrument->OnUnplugged = [this, instrument] { InstrumentGone(*instrument); };
    }
    entries_.push_back(std::move(entry));
  }
  Notify();
  return path;
}

// The pointer holds only while the mutex is held: adding or erasing an entry can move the others.
SimulatedHidBackend::Entry* SimulatedHidBackend::Find(const std::string& path) {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& entry) { return entry.info.Path == path; });
  return it == entries_.end() ? nullptr : &*it;
}

void SimulatedHidBackend::Unplug(const std::string& path) {
  SimulatedInstrument* instrument = nullptr;
  std::shared_ptr<OtherDevice> other;
  {
    const std::lock_guard lock(mutex_);
    Entry* entry = Find(path);
    if (!entry) {
      return;
    }
    instrument = entry->instrument;
    other = entry->other;
    // An instrument's entry is left for InstrumentGone, which erases it and notifies; hence the
    // early return below.
    if (!instrument) {
      std::erase_if(entries_, [&](const Entry& e) { return e.info.Path == path; });
    }
  }
  if (instrument) {
    instrument->Unplug();  // comes back through InstrumentGone
    return;
  }
  if (other) {
    other->Unplug();
  }
  Notify();
}

void SimulatedHidBackend::InstrumentGone(SimulatedInstrument& instrument) {
  {
    const std::lock_guard lock(mutex_);
    instrument.OnUnplugged = nullptr;
    std::erase_if(entries_, [&](const Entry& e) { return e.instrument == &instrument; });
  }
  Notify();
}

void SimulatedHidBackend::RefuseOpen(const std::string& path, OpenError error) {
  const std::lock_guard lock(mutex_);
  if (Entry* entry = Find(path)) {
    // Kept in the entry, so it ends with an unplug. Connections already open are unaffected.
    entry->refuse = error;
  }
}

bool SimulatedHidBackend::SendInputReport(const std::string& path,
                                          const std::vector<std::uint8_t>& report) {
  SimulatedInstrument* instrument = nullptr;
  std::shared_ptr<OtherDevice> other;
  {
    const std::lock_guard lock(mutex_);
    const Entry* entry = Find(path);
    // An unidentified device has neither `instrument` nor `other`, so it must stop here, before
    // `other` is dereferenced below.
    if (!entry || !entry->info.Identified) {
      return false;
    }
    instrument = entry->instrument;
    other = entry->other;
  }
  if (instrument) {
    instrument->SendInputReport(report);
  } else {
    other->Queue(report);
  }
  return true;
}

// Destroying the handle ends the listening, so the backend has to outlive it.
class SimulatedHidBackend::Listening : public DeviceChangeNotices {
 public:
  explicit Listening(SimulatedHidBackend& backend) : backend_(backend) {}
  ~Listening() override {
    const std::lock_guard lock(backend_.mutex_);
    backend_.listener_ = nullptr;
  }
  Listening(const Listening&) = delete;
  Listening& operator=(const Listening&) = delete;

 private:
  SimulatedHidBackend& backend_;
};

std::unique_ptr<DeviceChangeNotices> SimulatedHidBackend::ListenForDeviceChanges(
    const std::function<void()>& on_change) {
  const std::lock_guard lock(mutex_);
  listener_ = on_change;
  return std::make_unique<Listening>(*this);
}

void SimulatedHidBackend::Notify() {
  std::function<void()> listener;
  {
    const std::lock_guard lock(mutex_);
    // Copied under the lock and called after it, so the listener may call back into the backend,
    // for instance to list the devices.
    listener = listener_;
  }
  if (listener) {
    listener();
  }
}

int SimulatedHidBackend::Listings() const {
  const std::lock_guard lock(mutex_);
  return listings_;
}

std::vector<HidDeviceInfo> SimulatedHidBackend::ListDevices() {
  const std::lock_guard lock(mutex_);
  ++listings_;
  std::vector<HidDeviceInfo> present;
  for (const Entry& entry : entries_) {
    present.push_back(entry.info);
  }
  return present;
}

std::unique_ptr<HidConnection> SimulatedHidBackend::Open(const std::string& path,
                                                         OpenError& error) {
  const std::lock_guard lock(mutex_);
  const Entry* entry = Find(path);
  if (!entry) {
    error = OpenError::Gone;
    return nullptr;
  }
  if (!entry->info.Identified) {
    error = OpenError::Other;
    return nullptr;
  }
  if (entry->refuse != OpenError::None) {
    error = entry->refuse;
    return nullptr;
  }
  // An OtherDevice connection locks the device's mutex while this one is held. OtherDevice never
  // takes the backend's, so the two can't deadlock.
  std::unique_ptr<HidConnection> connection =
      entry->instrument ? entry->instrument->Connect()
                        : std::make_unique<OtherDevice::Connection>(entry->other);
  error = connection ? OpenError::None : OpenError::Gone;
  return connection;
}

std::unique_ptr<HidWriteLock> SimulatedHidBackend::LockForWriting(const std::string& path,
                                                                  WriteLockError& error) {
  const std::lock_guard lock(mutex_);
  const Entry* entry = Find(path);
  if (entry == nullptr || entry->instrument == nullptr) {
    return HidBackend::LockForWriting(path, error);
  }
  return entry->instrument->LockForWriting(error);
}

}  // namespace kr29
