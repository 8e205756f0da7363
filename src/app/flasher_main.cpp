// The real tool: the window on the system's HID devices.
#include <memory>
#include <utility>

#include "app/run_program.h"
#include "device/hidapi/hidapi_discovery.h"

namespace {

class HidDevicesLink : public kr29::DeviceLink {
 public:
  explicit HidDevicesLink(std::unique_ptr<kr29::HidapiDiscovery> discovery)
      : discovery_(std::move(discovery)) {}

 private:
  std::unique_ptr<kr29::HidapiDiscovery> discovery_;
};

}  // namespace

int main(int /*argc*/, char** argv) {
  // The program takes no command-line arguments, nor does the toolkit get any.
  char* toolkit_argv[] = {argv[0], nullptr};
  return kr29::RunProgram(1, toolkit_argv, [](kr29::ProgramState& S, kr29::UiThread& ui) {
    return std::unique_ptr<kr29::DeviceLink>(
        std::make_unique<HidDevicesLink>(kr29::AttachHidDevices(S, ui)));
  });
}
