#include "win32/hid_dll_backend.h"

#include <windows.h>
// After windows.h, whose types they use. MinGW's HID header declares C functions without
// saying so.
extern "C" {
#include <hidsdi.h>
}
#include <setupapi.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "app/platform.h"
#include "win32/device_change_window.h"
#include "win32/usb_location.h"
#include "win32/wide_text.h"

namespace kr29 {
namespace {

HANDLE OpenDevice(const std::wstring& path, DWORD access, DWORD flags) {
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, flags, nullptr);
}

// Closes a handle when it goes out of scope.
class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~OwnedHandle() { Reset(); }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE Get() const { return handle_; }
  HANDLE Release() { return std::exchange(handle_, INVALID_HANDLE_VALUE); }
  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
  void Reset(HANDLE handle = INVALID_HANDLE_VALUE) {
    if (IsOpen()) {
      CloseHandle(handle_);
    }
    handle_ = handle;
  }

 private:
  HANDLE handle_;
};

class Win32HidConnection : public HidConnection {
 public:
  Win32HidConnection(std::wstring path, HANDLE transfers, PHIDP_PREPARSED_DATA preparsed)
      : path_(std::move(path)), transfers_(transfers), preparsed_(preparsed) {}

  ~Win32HidConnection() override {
    if (read_pending_) {
      CancelIo(reader_.Get());
      DWORD ignored = 0;
      GetOverlappedResult(reader_.Get(), &overlapped_, &ignored, TRUE);
    }
    HidD_FreePreparsedData(preparsed_);
  }
  Win32HidConnection(const Win32HidConnection&) = delete;
  Win32HidConnection& operator=(const Win32HidConnection&) = delete;

  // Parsed afresh from the data kept since the handle was opened: no device traffic.
  int FeatureReportLength() override { return Caps().FeatureReportByteLength; }

  int SendFeatureReport(std::span<const std::uint8_t, kReportSize> report) override {
    Report buffer{};
    std::copy(report.begin(), report.end(), buffer.begin());
    buffer[0] = 0;
    return HidD_SetFeature(transfers_.Get(), buffer.data(), static_cast<ULONG>(buffer.size()))
               ? static_cast<int>(kReportSize)
               : -1;
  }

  int GetFeatureReport(std::span<std::uint8_t, kReportSize> report) override {
    Report buffer{};
    std::copy(report.begin(), report.end(), buffer.begin());
    buffer[0] = 0;
    if (!HidD_GetFeature(transfers_.Get(), buffer.data(), static_cast<ULONG>(buffer.size()))) {
      return -1;
    }
    std::copy(buffer.begin(), buffer.end(), report.begin());
    return static_cast<int>(kReportSize);
  }

  int ReadInputReport(std::span<std::uint8_t> buffer, int timeout_ms) override {
    if (!reader_.IsOpen() && !OpenReader()) {
      return -1;
    }
    if (!read_pending_) {
      if (ReadFile(reader_.Get(), input_.data(), static_cast<DWORD>(input_.size()), nullptr,
                   &overlapped_)) {
        return TakeInput(buffer);
      }
      if (GetLastError() != ERROR_IO_PENDING) {
        return -1;  // unplugged, or the handle is no good
      }
      read_pending_ = true;
    }
    // A read that does not finish in time stays pending for the next call: no report is lost.
    if (WaitForSingleObject(overlapped_.hEvent, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
      return 0;
    }
    read_pending_ = false;
    return TakeInput(buffer);
  }

 private:
  HIDP_CAPS Caps() {
    HIDP_CAPS caps{};
    if (HidP_GetCaps(preparsed_, &caps) != HIDP_STATUS_SUCCESS) {
      return HIDP_CAPS{};
    }
    return caps;
  }

  bool OpenReader() {
    // A device that declares no input report has nothing to read: its reader ends.
    const std::size_t length = Caps().InputReportByteLength;
    if (length == 0) {
      return false;
    }
    input_.assign(length, 0);
    reader_.Reset(OpenDevice(path_, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_OVERLAPPED));
    event_.Reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    overlapped_ = OVERLAPPED{};
    overlapped_.hEvent = event_.Get();
    return reader_.IsOpen() && event_.IsOpen();
  }

  int TakeInput(std::span<std::uint8_t> buffer) {
    DWORD received = 0;
    if (!GetOverlappedResult(reader_.Get(), &overlapped_, &received, FALSE)) {
      return -1;
    }
    const auto length = std::min<std::size_t>(received, buffer.size());
    std::copy_n(input_.begin(), length, buffer.begin());
    return static_cast<int>(length);
  }

  const std::wstring path_;
  OwnedHandle transfers_;
  PHIDP_PREPARSED_DATA preparsed_;
  OwnedHandle reader_;
  OwnedHandle event_;
  OVERLAPPED overlapped_{};
  std::vector<std::uint8_t> input_;
  bool read_pending_ = false;
};

class NamedClaim : public HidWriteLock {
 public:
  explicit NamedClaim(HANDLE mutex) : mutex_(mutex) {}

 private:
  OwnedHandle mutex_;
};

// The claim's name: the path as the system spells it in any case, with no backslash (which
// object names reserve for their namespace), hashed when it would be too long for a name.
std::wstring ClaimName(const std::string& path) {
  std::wstring name = FromUtf8(path);
  CharLowerBuffW(name.data(), static_cast<DWORD>(name.size()));
  std::replace(name.begin(), name.end(), L'\\', L'/');
  constexpr std::size_t kLongest = MAX_PATH - 40;
  if (name.size() > kLongest) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (const wchar_t unit : name) {
      hash = (hash ^ static_cast<std::uint16_t>(unit)) * 0x100000001b3ULL;
    }
    name = std::to_wstring(hash);
  }
  return L"Global\\kr29-flasher-writer-" + name;
}

// A HID interface present, with the USB port its device sits on.
struct HidInterface {
  std::wstring Path;
  std::string Location;
};

std::vector<HidInterface> HidInterfaces() {
  GUID hid_class{};
  HidD_GetHidGuid(&hid_class);
  const HDEVINFO set =
      SetupDiGetClassDevsW(&hid_class, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  std::vector<HidInterface> paths;
  if (set == INVALID_HANDLE_VALUE) {
    return paths;
  }
  SP_DEVICE_INTERFACE_DATA entry{};
  entry.cbSize = sizeof entry;
  for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &hid_class, i, &entry); ++i) {
    DWORD size = 0;
    SetupDiGetDeviceInterfaceDetailW(set, &entry, nullptr, 0, &size, nullptr);
    if (size < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) {
      continue;
    }
    // The detail record is a header followed by the path, in storage aligned for it.
    std::vector<std::uint64_t> storage((size + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA node{};
    node.cbSize = sizeof node;
    if (SetupDiGetDeviceInterfaceDetailW(set, &entry, detail, size, nullptr, &node)) {
      paths.push_back({detail->DevicePath, UsbPortLocation(node.DevInst, SystemDeviceTree())});
    }
  }
  SetupDiDestroyDeviceInfoList(set);
  return paths;
}

}  // namespace

std::unique_ptr<HidWriteLock> Win32HidBackend::LockForWriting(const std::string& path,
                                                              WriteLockError& error) {
  OwnedHandle mutex(CreateMutexW(nullptr, FALSE, ClaimName(path).c_str()));
  const DWORD reason = GetLastError();
  if (!mutex.IsOpen()) {
    // Made by another user's copy, whose mutex this user may not open.
    error = reason == ERROR_ACCESS_DENIED ? WriteLockError::HeldElsewhere : WriteLockError::Failed;
    return nullptr;
  }
  if (reason == ERROR_ALREADY_EXISTS) {
    error = WriteLockError::HeldElsewhere;
    return nullptr;
  }
  error = WriteLockError::None;
  return std::make_unique<NamedClaim>(mutex.Release());
}

std::vector<HidDeviceInfo> Win32HidBackend::ListDevices() {
  std::vector<HidDeviceInfo> present;
  for (const auto& [path, location] : HidInterfaces()) {
    HidDeviceInfo info{ToUtf8(path)};
    info.Location = location;
    // No access rights are needed to identify a device, not even one the system holds
    // exclusively (keyboards, mice).
    OwnedHandle device(OpenDevice(path, 0, 0));
    HIDD_ATTRIBUTES attributes{};
    attributes.Size = sizeof attributes;
    info.Identified = device.IsOpen() && HidD_GetAttributes(device.Get(), &attributes);
    if (info.Identified) {
      info.VendorID = attributes.VendorID;
      info.ProductID = attributes.ProductID;
    }
    present.push_back(std::move(info));
  }
  return present;
}

std::unique_ptr<HidConnection> Win32HidBackend::Open(const std::string& path, OpenError& error) {
  const std::wstring wide = FromUtf8(path);
  OwnedHandle device(OpenDevice(wide, GENERIC_READ | GENERIC_WRITE, 0));
  PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!device.IsOpen() || !HidD_GetPreparsedData(device.Get(), &preparsed)) {
    const DWORD reason = GetLastError();
    // A refused open is no matter of a permission the user could grant here: Windows lets
    // anyone open a vendor HID device.
    error = reason == ERROR_FILE_NOT_FOUND || reason == ERROR_DEVICE_NOT_CONNECTED ||
                    reason == ERROR_PATH_NOT_FOUND
                ? OpenError::Gone
                : OpenError::Other;
    return nullptr;
  }
  error = OpenError::None;
  return std::make_unique<Win32HidConnection>(wide, device.Release(), preparsed);
}

std::unique_ptr<DeviceChangeNotices> Win32HidBackend::ListenForDeviceChanges(
    const std::function<void()>& on_change) {
  return std::make_unique<DeviceChangeWindow>(on_change);
}

std::unique_ptr<HidBackend> SystemHidBackend() {
  return std::make_unique<Win32HidBackend>();
}

}  // namespace kr29
