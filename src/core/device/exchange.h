#pragma once

#include <cstdint>
#include <stdexcept>

#include "state/program_state.h"

namespace kr29 {

// Raised by the exchange when there is no instrument to talk to. Handlers that send
// commands catch it and end quietly.
class NoCurrentDeviceError : public std::runtime_error {
 public:
  NoCurrentDeviceError() : std::runtime_error("no current device") {}
};

// Sends S.OutReport to S.CurrentDevice and reads the reply into S.InReport, with the
// retries, busy handling and (verify == 1) data-echo verification the instrument needs.
// Reports its own faults to the log and, for a verified write that could not be
// completed, in a message box. Throws NoCurrentDeviceError when no device is held.
bool ExchangeCommand(ProgramState& S, std::uint8_t command, std::uint8_t verify);

}  // namespace kr29
