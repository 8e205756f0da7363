#include "discovery/hid_attachment.h"

namespace kr29 {

HidAttachment::HidAttachment(HidBackend& backend, ProgramState& S, UiThread& ui, TraceFile* trace)
    : tracing_(backend, trace),
      controller_(S, tracing_, ui),
      // Listening before the first pass, so that no change after its listing is missed. A
      // notice only posts a pass: it may come in the middle of a transfer, and the pass lists
      // the devices once for all the notices before it.
      notices_(tracing_.ListenForDeviceChanges([this] { Controller().PostDeviceChanged(); })) {
  Controller().Start();
}

}  // namespace kr29
