#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/run_program.h"
#include "sim/demo/demo_options.h"
#include "sim/instrument/simulated_instrument.h"

namespace kr29 {

// The attach step of either platform's demo: `Attachment` is that platform's, made from
// (options, S, ui, form, exit_code), whose Instrument() is watched before it is plugged in.
template <typename Attachment>
AttachDevices AttachDemoWith(const DemoOptions& options, std::optional<int>& exit_code,
                             std::function<void(SimulatedInstrument&)> watch_instrument) {
  return [options, &exit_code, watch = std::move(watch_instrument)](
             ProgramState& S, UiThread& ui, TMForm& form) -> std::unique_ptr<DeviceAttachment> {
    auto attachment = std::make_unique<Attachment>(options, S, ui, form, exit_code);
    if (watch) {
      watch(attachment->Instrument());
    }
    return attachment;
  };
}

}  // namespace kr29
