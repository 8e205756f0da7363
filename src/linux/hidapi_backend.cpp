#include "linux/hidapi_backend.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "app/platform.h"
#include "linux/report_descriptor.h"
#include "linux/udev_monitor.h"
#include "linux/usb_location.h"

namespace kr29 {

namespace {

// The largest report descriptor the kernel accepts.
constexpr std::size_t kMaxDescriptorSize = 4096;

// Owns the hidapi handle and closes it exactly once, which is why it can't be copied. Transfers
// report failure as -1.
class HidapiConnection : public HidConnection {
 public:
  HidapiConnection(const HidapiCalls& calls, hid_device* device, int feature_length)
      : calls_(calls), device_(device), feature_length_(feature_length) {}
  ~HidapiConnection() override { calls_.close(device_); }
  HidapiConnection(const HidapiConnection&) = delete;
  HidapiConnection& operator=(const HidapiConnection&) = delete;

  int FeatureReportLength() override { return feature_length_; }

  int SendFeatureReport(std::span<const std::uint8_t, kReportSize> report) override {
    // hidraw sends the length given as is, so the length is always the whole report.
    Report buffer{};
    std::copy(report.begin(), report.end(), buffer.begin());
    // Byte 0 is the report ID, forced to 0 in a copy whatever the caller left there.
    buffer[0] = 0;
    const int sent = calls_.send_feature_report(device_, buffer.data(), buffer.size());
    // A partly sent report counts as a failure, so a caller sees either the full size or -1.
    return sent == static_cast<int>(kReportSize) ? sent : -1;
  }

  int GetFeatureReport(std::span<std::uint8_t, kReportSize> report) override {
    Report buffer{};
    std::copy(report.begin(), report.end(), buffer.begin());
    buffer[0] = 0;
    const int received = calls_.get_feature_report(device_, buffer.data(), buffer.size());
    // An empty reply is a failure too, so a result above zero means that many bytes of the report
    // were replaced.
    if (received <= 0) {
      return -1;
    }
    // A short reply delivers only what came; the caller keeps the rest of its buffer.
    const auto length = std::min(static_cast<std::size_t>(received), kReportSize);
    std::copy_n(buffer.begin(), length, report.begin());
    return static_cast<int>(length);
  }

  int ReadInputReport(std::span<std::uint8_t> buffer, int timeout_ms) override {
    const int received = calls_.read_timeout(device_, buffer.data(), buffer.size(), timeout_ms);
    // Zero passes through and means that no report came within the timeout.
    return received < 0 ? -1 : std::min(received, static_cast<int>(buffer.size()));
  }

 private:
  const HidapiCalls& calls_;
  hid_device* device_;
  const int feature_length_;
};

// Holds the flock by keeping the descriptor open; closing it releases the lock, so the lock lasts
// as long as this object.
class NodeLock : public HidWriteLock {
 public:
  explicit NodeLock(int fd) : fd_(fd) {}
  ~NodeLock() override { close(fd_); }
  NodeLock(const NodeLock&) = delete;
  NodeLock& operator=(const NodeLock&) = delete;

 private:
  const int fd_;
};

// hidapi 0.13 has no call for the report descriptor, so it comes from sysfs; where that
// fails, the length the instrument is known to use.
int FeatureLength(const HidapiCalls& calls, const std::string& path) {
  std::vector<unsigned char> descriptor(kMaxDescriptorSize);
  const int length =
      calls.read_report_descriptor(path.c_str(), descriptor.data(), descriptor.size());
  if (length <= 0) {
    return static_cast<int>(kReportSize);
  }
  descriptor.resize(static_cast<std::size_t>(length));
  // A descriptor from which no feature length can be found gives the same fallback as an
  // unreadable one.
  return LongestFeatureReport(descriptor).value_or(static_cast<int>(kReportSize));
}

// hid_open_path returns only null on failure, so the reason is sought afterwards by testing access
// to the node. If that test succeeds, access was not the obstacle and the answer is Other.
OpenError WhyOpenFailed(const HidapiCalls& calls, const std::string& path) {
  errno = 0;
  if (calls.may_read_write(path.c_str()) == 0) {
    return OpenError::Other;
  }
  switch (errno) {
    case EACCES:
    case EPERM:
      return OpenError::PermissionDenied;
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return OpenError::Gone;
    default:
      return OpenError::Other;
  }
}

}  // namespace

HidapiBackend::HidapiBackend(const HidapiCalls& calls) : calls_(calls) {
  calls_.init();
}

HidapiBackend::~HidapiBackend() {
  calls_.exit();
}

std::vector<HidDeviceInfo> HidapiBackend::ListDevices() {
  std::vector<HidDeviceInfo> present;
  hid_device_info* const devices = calls_.enumerate(0, 0);
  for (const hid_device_info* d = devices; d != nullptr; d = d->next) {
    if (d->path == nullptr) {
      continue;
    }
    const std::string path = d->path;
    // One node may be listed once per top-level collection.
    if (std::none_of(present.begin(), present.end(),
                     [&](const HidDeviceInfo& info) { return info.Path == path; })) {
      present.push_back({path, d->vendor_id, d->product_id, true, UsbLocation(path)});
    }
  }
  calls_.free_enumeration(devices);
  return present;
}

// Sets `error` on both outcomes, to None on success, so an old value in it can't mislead the
// caller.
std::unique_ptr<HidConnection> HidapiBackend::Open(const std::string& path, OpenError& error) {
  hid_device* const device = calls_.open_path(path.c_str());
  if (device == nullptr) {
    error = WhyOpenFailed(calls_, path);
    return nullptr;
  }
  error = OpenError::None;
  return std::make_unique<HidapiConnection>(calls_, device, FeatureLength(calls_, path));
}

std::unique_ptr<HidWriteLock> HidapiBackend::LockForWriting(const std::string& path,
                                                            WriteLockError& error) {
  // Reading is all a lock needs, and it never waits for the device.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = WriteLockError::Failed;
    return nullptr;
  }
  int locked = -1;
  do {
    // LOCK_NB makes a held lock fail at once with EWOULDBLOCK instead of waiting; only an
    // interruption by a signal is tried again.
    locked = flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // errno is read before close(), which may change it.
    error = errno == EWOULDBLOCK ? WriteLockError::HeldElsewhere : WriteLockError::Failed;
    close(fd);
    return nullptr;
  }
  error = WriteLockError::None;
  return std::make_unique<NodeLock>(fd);
}

std::unique_ptr<DeviceChangeNotices> HidapiBackend::ListenForDeviceChanges(
    const std::function<void()>& on_change) {
  return std::make_unique<UdevMonitor>(on_change);
}

std::unique_ptr<HidBackend> SystemHidBackend() {
  return std::make_unique<HidapiBackend>();
}

}  // namespace kr29
