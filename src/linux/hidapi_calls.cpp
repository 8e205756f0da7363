/*
 * Fills the call table with hidapi's functions and two local helpers, one testing access to a node
 * and one reading its report descriptor from sysfs.
 */
#include "linux/hidapi_calls.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kr29 {

namespace {
int MayReadWrite(const char* path) {
  return access(path, R_OK | W_OK);
}

// Only the last part of the path is used: "/dev/hidraw3" reads
// /sys/class/hidraw/hidraw3/device/report_descriptor.
int ReadReportDescriptor(const char* path, unsigned char* data, std::size_t length) {
  const std::string node = std::filesystem::path(path).filename();
  std::ifstream file("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
  if (!file) {
    return -1;
  }
  file.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length));
  // Reaching the end before `length` bytes sets eof and fail but not bad, so a short descriptor
  // returns its true size.
  return file.bad() ? -1 : static_cast<int>(file.gcount());
}
}  // namespace

const HidapiCalls& SystemHidapiCalls() {
  // Static, so the reference returned stays valid for backends that keep it.
  static const HidapiCalls calls{
      .init = hid_init,
      .exit = hid_exit,
      .enumerate = hid_enumerate,
      .free_enumeration = hid_free_enumeration,
      .open_path = hid_open_path,
      .close = hid_close,
      .send_feature_report = hid_send_feature_report,
      .get_feature_report = hid_get_feature_report,
      .read_timeout = hid_read_timeout,
      .may_read_write = MayReadWrite,
      .read_report_descriptor = ReadReportDescriptor,
  };
  return calls;
}

}  // namespace kr29
