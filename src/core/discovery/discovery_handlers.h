#pragma once

#include <cstdint>
#include <span>

#include "device/hid_device.h"
#include "state/program_state.h"

namespace kr29 {

// The program's answers to the HID controller's events. They keep S.CurrentDevice at the
// attached instrument (vendor 0xFF4D, product 0xF524) or at none, announce a newly found
// instrument, log its loss and stop an update when it goes away. They reach the
// controller as S.HID and the window as S.MForm.

inline constexpr std::uint16_t kInstrumentVendorID = 0xFF4D;
inline constexpr std::uint16_t kInstrumentProductID = 0xF524;

// Raised for every plugged-in device during an enumeration; always goes on. While an update
// writes an instrument that is still attached, no other instrument takes its place.
bool HIDEnumerate(ProgramState& S, HidDevice& HidDev, int Idx);
// A newly present device of any kind: clears the connection flags and, while no
// instrument is held, enumerates.
void HIDArrival(ProgramState& S, HidDevice& HidDev);
// A device object found gone. Only the loss of the held instrument, or of the one under
// update, drops it and stops a running update; any other removal leaves an update going.
void HIDRemoval(ProgramState& S, HidDevice& HidDev);
// End of a pass that found a change: drops the instrument and finds it again.
void HIDDeviceChange(ProgramState& S);
// A present device that could not be built: skipped silently.
void HIDDeviceCreateError(ProgramState& S, bool& Handled, bool& RetryCreate);
// An input report from a checked-out device drops the instrument and asks for a pass that
// finds it again. From the instrument under update it stops that update, leaving it marked as
// under way; from any other device it leaves a running update alone.
void HIDDeviceData(ProgramState& S, HidDevice& HidDev, std::span<const std::uint8_t> Data);

// Binds the controller's six events to the handlers above for S, and makes it S.HID.
void BindDiscoveryHandlers(HidDeviceController& controller, ProgramState& S);

}  // namespace kr29
