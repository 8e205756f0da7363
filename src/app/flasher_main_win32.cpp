// The real tool on Windows: the window on the system's HID devices.
#include <windows.h>

#include <memory>

#include "app/run_program.h"
#include "device/win32/win32_discovery.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*command_line*/,
                    int /*show*/) {
  // The program takes no command-line arguments.
  return kr29::RunProgram(0, nullptr, [](kr29::ProgramState& S, kr29::UiThread& ui) {
    return std::unique_ptr<kr29::DeviceLink>(
        std::make_unique<kr29::OwningDeviceLink<kr29::Win32Discovery>>(
            kr29::AttachHidDevices(S, ui)));
  });
}
