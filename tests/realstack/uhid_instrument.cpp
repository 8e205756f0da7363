// The instrument as a user-space HID device behind the kernel's hid core and hidraw, for
// runs of the real program on a real kernel: the simulator's protocol model answers the
// feature reports that arrive through /dev/uhid.
//
//   kr29_uhid_instrument --log FILE [--flash FILE] [--port K]
//
// --port K names its place "kr29-uhid-K" (a uhid device is on no USB port) and makes K the
// last byte of its serial number, so that several can be attached at once.
// Logs one line per event ("set <command> <hex bytes>", "get", "start", ...), flushed at
// once so that a watcher sees them live. On SIGTERM or SIGINT it destroys the device,
// writes the flash to the --flash file and logs "state-cell <value of cell 254>" and
// "update-complete yes|no" (every block written since the last erase, then the cell set to 1).
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "device/commands.h"
#include "sim/instrument/instrument_model.h"

namespace {

// One vendor-defined collection with a 24-byte feature report and no report IDs.
constexpr unsigned char kReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x18,        //   Report Count (24)
    0x09, 0x01,        //   Usage (1)
    0xB1, 0x02,        //   Feature (Data, Variable, Absolute)
    0xC0,              // End Collection
};

constexpr std::uint16_t kVendor = 0xFF4D;
constexpr std::uint16_t kProduct = 0xF524;

struct Options {
  std::string log_path;
  std::string flash_path;
  int port = 0;
};

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    if (name == "--log") {
      options.log_path = argv[i + 1];
    } else if (name == "--flash") {
      options.flash_path = argv[i + 1];
    } else if (name == "--port") {
      options.port = std::atoi(argv[i + 1]);
    } else {
      return false;
    }
  }
  return argc % 2 == 1 && !options.log_path.empty();
}

bool WriteEvent(int fd, const uhid_event& event) {
  return write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event);
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
  std::string text;
  char digits[4];
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(digits, sizeof digits, "%s%02x", i == 0 ? "" : " ", data[i]);
    text += digits;
  }
  return text;
}

class UhidInstrument {
 public:
  UhidInstrument(int fd, std::FILE* log, int port) : fd_(fd), log_(log), port_(port) {
    if (port_ > 0) {
      model_.SerialNumber.back() = static_cast<std::uint8_t>(port_);
    }
  }

  bool Create() {
    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& create = event.u.create2;
    std::snprintf(reinterpret_cast<char*>(create.name), sizeof create.name, "KR-29 (uhid)");
    if (port_ > 0) {
      std::snprintf(reinterpret_cast<char*>(create.phys), sizeof create.phys, "kr29-uhid-%d",
                    port_);
    }
    create.rd_size = sizeof kReportDescriptor;
    std::memcpy(create.rd_data, kReportDescriptor, sizeof kReportDescriptor);
    create.bus = BUS_USB;
    create.vendor = kVendor;
    create.product = kProduct;
    return WriteEvent(fd_, event);
  }

  void Destroy() {
    uhid_event event{};
    event.type = UHID_DESTROY;
    WriteEvent(fd_, event);
    Log("destroyed");
  }

  // False when the uhid node failed.
  bool HandleOne() {
    uhid_event event{};
    const ssize_t got = read(fd_, &event, sizeof event);
    if (got <= 0) {
      return false;
    }
    switch (event.type) {
      case UHID_START:
        Log("start");
        break;
      case UHID_OPEN:
        Log("open");
        break;
      case UHID_CLOSE:
        Log("close");
        break;
      case UHID_STOP:
        Log("stop");
        break;
      case UHID_SET_REPORT:
        return SetReport(event.u.set_report);
      case UHID_GET_REPORT:
        return GetReport(event.u.get_report);
      default:
        break;
    }
    return true;
  }

  void SaveFlash(const std::string& path) const {
    if (path.empty()) {
      return;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
      Log("flash not written: " + path);
      return;
    }
    std::fwrite(model_.Flash.data(), 1, model_.Flash.size(), file);
    std::fclose(file);
  }

  // The cell alone cannot tell: it holds 1 before any update as well.
  void LogOutcome() const {
    Log("state-cell " + std::to_string(model_.Memory[kr29::FirmwareStateCell]));
    Log(std::string("update-complete ") + (model_.Updated() ? "yes" : "no"));
  }

 private:
  // With no report IDs the kernel hands over the report as the program sent it, report ID
  // 0 in byte 0 included.
  bool SetReport(const uhid_set_report_req& request) {
    const std::size_t size = std::min<std::size_t>(request.size, kr29::kReportSize);
    kr29::Report command{};
    std::copy_n(request.data, size, command.begin());
    Log("set " + std::to_string(command[kr29::kCommandByte]) + " " +
        Hex(request.data, request.size));
    if (request.rtype == UHID_FEATURE_REPORT && request.size == kr29::kReportSize) {
      reply_ = model_.Execute(command);
    }
    uhid_event event{};
    event.type = UHID_SET_REPORT_REPLY;
    event.u.set_report_reply.id = request.id;
    event.u.set_report_reply.err = 0;
    return WriteEvent(fd_, event);
  }

  bool GetReport(const uhid_get_report_req& request) {
    Log("get");
    uhid_event event{};
    event.type = UHID_GET_REPORT_REPLY;
    auto& reply = event.u.get_report_reply;
    reply.id = request.id;
    reply.err = 0;
    reply.size = kr29::kReportSize;
    std::copy(reply_.begin(), reply_.end(), reply.data);
    return WriteEvent(fd_, event);
  }

  void Log(const std::string& line) const {
    std::fprintf(log_, "%s\n", line.c_str());
    std::fflush(log_);
  }

  int fd_;
  std::FILE* log_;
  int port_;
  kr29::InstrumentModel model_;
  kr29::Report reply_{};
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fprintf(stderr, "usage: %s --log FILE [--flash FILE] [--port K]\n", argv[0]);
    return 2;
  }
  std::FILE* log = std::fopen(options.log_path.c_str(), "w");
  if (log == nullptr) {
    std::perror(options.log_path.c_str());
    return 1;
  }
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  sigprocmask(SIG_BLOCK, &stop_signals, nullptr);
  const int signals = signalfd(-1, &stop_signals, SFD_CLOEXEC);
  const int fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (fd < 0 || signals < 0) {
    std::perror("/dev/uhid");
    return 1;
  }
  UhidInstrument instrument(fd, log, options.port);
  if (!instrument.Create()) {
    std::perror("UHID_CREATE2");
    return 1;
  }
  pollfd watched[] = {{fd, POLLIN, 0}, {signals, POLLIN, 0}};
  int status = 0;
  for (;;) {
    if (poll(watched, 2, -1) < 0) {
      status = 1;
      break;
    }
    if (watched[1].revents != 0) {
      break;
    }
    if (watched[0].revents != 0 && !instrument.HandleOne()) {
      std::perror("/dev/uhid read");
      status = 1;
      break;
    }
  }
  instrument.Destroy();
  close(fd);
  instrument.SaveFlash(options.flash_path);
  instrument.LogOutcome();
  std::fclose(log);
  return status;
}
