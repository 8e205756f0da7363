#pragma once

#include <hidapi/hidapi.h>

#include <cstddef>

namespace kr29 {

// The library and system calls the hidapi backend makes, as a table, so that tests can
// stand in for a device node. SystemHidapiCalls() holds the real ones.
struct HidapiCalls {
  int (*init)();
  int (*exit)();
  hid_device_info* (*enumerate)(unsigned short vendor_id, unsigned short product_id);
  void (*free_enumeration)(hid_device_info* devices);
  hid_device* (*open_path)(const char* path);
  void (*close)(hid_device* device);
  int (*send_feature_report)(hid_device* device, const unsigned char* data, std::size_t length);
  int (*get_feature_report)(hid_device* device, unsigned char* data, std::size_t length);
  int (*read_timeout)(hid_device* device, unsigned char* data, std::size_t length,
                      int milliseconds);
  // access(2): 0 when the calling user may open the node for reading and writing, else
  // -1 with the reason in errno.
  int (*may_read_write)(const char* path);
  // The node's report descriptor from sysfs: its length, or -1 when it cannot be read.
  int (*read_report_descriptor)(const char* path, unsigned char* data, std::size_t length);
};

const HidapiCalls& SystemHidapiCalls();

}  // namespace kr29
