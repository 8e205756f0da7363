#pragma once

#include <functional>
#include <memory>

#include "ports/ui_thread.h"
#include "state/program_state.h"

namespace kr29 {

// What keeps the devices attached to a running program. It is destroyed at shutdown, after
// the event loop has ended and before the single-instance slot is released; the UI thread
// takes no more calls by then.
class DeviceAttachment {
 public:
  virtual ~DeviceAttachment() = default;
};

// The shell's window.
class TMForm;

// Attaches the program's devices once the window exists and FormCreate has run. It may
// keep `S`, `ui` and `form` until its attachment is destroyed.
using AttachDevices =
    std::function<std::unique_ptr<DeviceAttachment>(ProgramState& S, UiThread& ui, TMForm& form)>;

}  // namespace kr29
