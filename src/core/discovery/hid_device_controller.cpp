/*
 * Keeps devices_ in step with what the backend lists and reports the differences through the event
 * callbacks. A notice posts a pass to the UI thread; the pass raises removals, then arrivals, then
 * at most one change event, and last starts readers for the devices that handlers have checked
 * out. readers_ holds a slot per such device, which also records that its reader has been tried.
 * Requests that come during a pass are kept for another round.
 */
#include "discovery/hid_device_controller.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace kr29 {

HidDeviceController::HidDeviceController(HidBackend& backend, UiThread& ui)
    : backend_(backend), ui_(ui), self_(std::make_shared<HidDeviceController*>(this)) {}

HidDeviceController::~HidDeviceController() {
  // Ask every reader first so that their last reads time out together.
  for (ReadSlot& slot : readers_) {
    if (slot.reader) {
      slot.reader->RequestStop();
    }
  }
  // Readers go before devices, because their callbacks hold plain pointers to them.
  readers_.clear();
  devices_.clear();
}

void HidDeviceController::Start() {
  PostDeviceChanged();
}

void HidDeviceController::PostDeviceChanged() {
  // A burst of notices (a hub with many devices, a flapping cable) runs one pass, not one each.
  if (std::exchange(pass_posted_, true)) {
    return;
  }
  ui_.Post([weak = std::weak_ptr<HidDeviceController*>(self_)] {
    // The closure holds only a weak reference, so a pass still queued when the controller is
    // destroyed does nothing.
    if (const auto self = weak.lock()) {
      (*self)->pass_posted_ = false;
      (*self)->DeviceChanged();
    }
  });
}

void HidDeviceController::PostRecheck() {
  recheck_ = true;
  PostDeviceChanged();
}

void HidDeviceController::DeviceChanged() {
  // A handler may cause this call from inside a pass. Running a nested pass would change devices_
  // under the outer loops, so the call only leaves a mark for RunPasses.
  if (in_pass_) {
    pass_pending_ = true;
    return;
  }
  RunPasses();
}

void HidDeviceController::RunPasses() {
  // Clears the flag even when Pass throws DeviceCreateError; left set, it would turn every later
  // pass into a mere pending mark.
  struct InPass {
    bool& flag;
    explicit InPass(bool& f) : flag(f) { flag = true; }
    ~InPass() { flag = false; }
  };
  do {
    pass_pending_ = false;
    InPass in_pass(in_pass_);
    Pass();
  } while (pass_pending_);
}

void HidDeviceController::Pass() {
  // Taken at the start, so a recheck requested by a handler during this pass stays set for the
  // next one.
  const bool recheck = std::exchange(recheck_, false);
  const std::vector<HidDeviceInfo> present = ListBuildable();
  bool reported = false;

  // Walking backwards keeps the remaining indexes valid when the current entry is erased. A
  // checked-out object that has gone stays listed, so later passes raise OnRemoval for it again.
  for (std::size_t i = devices_.size(); i-- > 0;) {
    HidDevice* device = devices_[i].get();
    if (IsPresent(*device, present)) {
      continue;
    }
    device->MarkUnplugged();
    StopReader(*device);
    reported = true;
    if (OnRemoval) {
      OnRemoval(*device);
    }
    // The program may still hold a checked-out object, so only the others are freed.
    if (!device->IsCheckedOut()) {
      std::erase_if(devices_, [device](const auto& d) { return d.get() == device; });
    }
  }

  for (const HidDeviceInfo& info : present) {
    if (IsListed(info)) {
      continue;
    }
    devices_.push_back(std::make_unique<HidDevice>(backend_, info));
    HidDevice& arrived = *devices_.back();
    reported = true;
    if (OnArrival) {
      OnArrival(arrived);
    }
  }

  const bool first = std::exchange(first_pass_, false);
  // The first pass raises the event even with nothing attached, and a recheck raises it without
  // any difference in the list.
  if ((reported || first || recheck) && OnDeviceChange) {
    OnDeviceChange();
  }
  StartReaders();
}

// Unidentified entries go to OnDeviceCreateError, which may skip them or ask for a retry. A retry
// lists the devices again and looks for the same path; if that is gone, the entry is dropped. An
// unhandled error throws before Pass has changed devices_.
std::vector<HidDeviceInfo> HidDeviceController::ListBuildable() {
  std::vector<HidDeviceInfo> buildable;
  for (const HidDeviceInfo& listed : backend_.ListDevices()) {
    std::optional<HidDeviceInfo> info = listed;
    while (info && !info->Identified) {
      bool handled = false;
      bool retry = false;
      if (OnDeviceCreateError) {
        OnDeviceCreateError(handled, retry);
      }
      if (!handled) {
        throw DeviceCreateError(info->Path);
      }
      if (!retry) {
        info.reset();
        break;
      }
      const std::vector<HidDeviceInfo> again = backend_.ListDevices();
      const auto same = std::find_if(again.begin(), again.end(),
                                     [&](const HidDeviceInfo& d) { return d.Path == info->Path; });
      info = same == again.end() ? std::nullopt : std::optional<HidDeviceInfo>(*same);
    }
    if (info) {
      buildable.push_back(std::move(*info));
    }
  }
  return buildable;
}

namespace {
// The path alone is not enough: if another product turns up under the same path, the ids differ
// and the pass sees a removal and an arrival.
bool SameDevice(const HidDevice& device, const HidDeviceInfo& info) {
  return device.Path() == info.Path && device.Attributes().VendorID == info.VendorID &&
         device.Attributes().ProductID == info.ProductID;
}
}  // namespace

bool HidDeviceController::IsPresent(const HidDevice& device,
                                    const std::vector<HidDeviceInfo>& present) const {
  return device.IsPluggedIn() &&
         std::any_of(present.begin(), present.end(),
                     [&](const HidDeviceInfo& info) { return SameDevice(device, info); });
}

// Unplugged objects do not count, so a device that returns under its old path gets a new object.
bool HidDeviceController::IsListed(const HidDeviceInfo& info) const {
  return std::any_of(devices_.begin(), devices_.end(), [&](const auto& device) {
    return device->IsPluggedIn() && SameDevice(*device, info);
  });
}

// The index passed on is the position in devices_, gone objects included, while the result counts
// handled devices. With the first of three gone, the handler gets 1 and 2 and the result is 2.
int HidDeviceController::Enumerate() {
  int visited = 0;
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    HidDevice& device = *devices_[i];
    if (!device.IsPluggedIn()) {
      continue;
    }
    ++visited;
    const bool go_on = OnEnumerate ? OnEnumerate(device, static_cast<int>(i)) : true;
    // The handler may just have checked the device out, so its reader starts before the next one
    // is visited.
    StartReaders();
    if (!go_on) {
      break;
    }
  }
  return visited;
}

std::vector<HidDevice*> HidDeviceController::Devices() const {
  std::vector<HidDevice*> listed;
  for (const auto& device : devices_) {
    listed.push_back(device.get());
  }
  return listed;
}

void HidDeviceController::StartReaders() {
  for (const auto& owned : devices_) {
    HidDevice* device = owned.get();
    if (!device->IsCheckedOut() || !device->IsPluggedIn() ||
        std::any_of(readers_.begin(), readers_.end(),
                    [device](const ReadSlot& slot) { return slot.device == device; })) {
      continue;
    }
    OpenError error = OpenError::None;
    // The reader gets a connection of its own, separate from the one HidDevice keeps for feature
    // transfers.
    std::unique_ptr<HidConnection> connection = backend_.Open(device->Path(), error);
    std::unique_ptr<InputReportReader> reader;
    if (connection) {
      reader = std::make_unique<InputReportReader>(
          std::move(connection), ui_,
          [this, device](std::span<const std::uint8_t> report) {
            if (OnDeviceData) {
              OnDeviceData(*device, report);
            }
          },
          [weak = std::weak_ptr<HidDeviceController*>(self_), device] {
            if (const auto self = weak.lock()) {
              (*self)->ReaderEnded(device);
            }
          });
    }
    // The slot is added even when the open failed, so a device that cannot be read is not tried
    // again while it stays attached.
    readers_.push_back({device, std::move(reader)});
  }
}

void HidDeviceController::StopReader(const HidDevice& device) {
  const auto slot = std::find_if(readers_.begin(), readers_.end(),
                                 [&](const ReadSlot& s) { return s.device == &device; });
  if (slot == readers_.end()) {
    return;
  }
  if (slot->reader) {
    slot->reader->RequestStop();  // it may be handing over a report: joined once it ends
  } else {
    // An empty slot has no reader to wait for and can go at once.
    readers_.erase(slot);
  }
}

void HidDeviceController::ReaderEnded(const HidDevice* device) {
  const auto slot = std::find_if(readers_.begin(), readers_.end(),
                                 [&](const ReadSlot& s) { return s.device == device; });
  if (slot == readers_.end()) {
    return;
  }
  // The device pointer is still valid here: only checked-out devices get readers, and a pass does
  // not free those.
  slot->reader.reset();
  // A device still present keeps its empty slot: its reader is not started again.
  if (!device->IsPluggedIn()) {
    readers_.erase(slot);
  }
}

}  // namespace kr29
