/*
 * Check and endings shared by the update's steps: both endings go through EndUpdate and then
 * restart Timer1.
 */
#include "update/update_ends.h"

#include "device/commands.h"
#include "device/hid_device.h"
#include "ports/view.h"
#include "state/update_session.h"
#include "update/update.h"

namespace kr29 {

bool HoldsUpdateInstrument(const ProgramState& S) {
  return UpdateRunning(S) && S.CurrentDevice == S.UpdateDevice && S.UpdateDevice->IsPluggedIn();
}

void StopUpdate(ProgramState& S, const Text& result) {
  EndUpdate(S, result);
  // Makes the next poll read the serial number again, the step that enables the Update button.
  S.SerialRead = false;
  S.MForm->SetTimerEnabled(TimerId::Timer1, true);
}

void AbandonErasedUpdate(ProgramState& S, const Text& result) {
  if (HoldsUpdateInstrument(S) &&
      WriteMemoryByteConfirmed(S, FirmwareStateCell, FirmwareUpdating)) {
    UpdateMarked(S);
  }
  StopUpdate(S, result);
}

}  // namespace kr29
