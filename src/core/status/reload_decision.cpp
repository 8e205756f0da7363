#include "status/reload_decision.h"

#include "device/commands.h"
#include "ports/view.h"
#include "state/update_session.h"

namespace kr29 {

void DecideReload(ProgramState& S, std::uint8_t state) {
  S.ReloadNeeded = false;
  if (state != FirmwareComplete) {
    return;  // it asks for its firmware by itself
  }
  const Text& serial = S.InstrumentSerial;
  const bool erased_here = S.ErasedInstruments.contains(serial);
  const ReloadWord word =
      S.Journal != nullptr ? S.Journal->Weigh(S, erased_here) : ThisRunsWord(erased_here);
  switch (word.Verdict) {
    case ReloadVerdict::None:
      S.ErasedInstruments.erase(serial);  // a newer record settled it
      return;
    case ReloadVerdict::Ask:
      S.ReloadNeeded = true;
      S.MForm->AppendLog(word.Why);
      return;
    case ReloadVerdict::Mark:
      // Pulled out before it was marked, or refusing the mark: whatever comes of the write,
      // the status line asks for the firmware.
      S.ReloadNeeded = true;
      if (WriteMemoryByteReadBack(S, FirmwareStateCell, FirmwareUpdating)) {
        S.ErasedInstruments.erase(serial);
        if (S.Journal != nullptr) {
          S.Journal->Remarked(S);
        }
      }
      return;
  }
}

}  // namespace kr29
