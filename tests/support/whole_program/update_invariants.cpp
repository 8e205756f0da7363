/*
 * Judges an update by what the simulated instruments received and hold. PressBegan resets the
 * flags of each watched instrument and takes its flash as the baseline; Sending, Received, Lost
 * and Unplugged then update those flags as reports travel. SuccessLogged and AtRest weigh the
 * flags against the flash and state cell as they are at that moment. An instrument must be given
 * to Watch before an event names it, because Find asserts that it is known.
 */
#include "tests/support/whole_program/update_invariants.h"

#include <algorithm>
#include <cassert>

#include "device/commands.h"
#include "image/firmware_image.h"

namespace kr29::testing {

namespace {

bool IsImage(const std::vector<std::uint8_t>& flash) {
  // With both ends given, the lengths must match too.
  return std::equal(flash.begin(), flash.end(), FirmwareImage.begin(), FirmwareImage.end());
}

// The value a report writes into the state cell, or -1 for any other report.
int StateCellValue(const Report& report) {
  const bool write = report[kCommandByte] == CmdWriteMemory && report[kP1] == 0x0A &&
                     report[kP2] == 0 && report[kP3] == FirmwareStateCell && report[kP4] >= 1;
  return write ? report[kD0] : -1;
}

}  // namespace

void UpdateInvariants::Watch(SimulatedInstrument& instrument, std::string name) {
  Watched watched;
  watched.instrument = &instrument;
  watched.name = std::move(name);
  watched.untouched = instrument.Flash();
  watched_.push_back(std::move(watched));
}

UpdateInvariants::Watched& UpdateInvariants::Find(const SimulatedInstrument& instrument) {
  const auto it = std::find_if(watched_.begin(), watched_.end(),
                               [&](const Watched& w) { return w.instrument == &instrument; });
  assert(it != watched_.end());
  return *it;
}

void UpdateInvariants::Violation(Watched& watched, const std::string& kind,
                                 const std::string& detail) {
  // The kind is the key for reporting once, so changing values such as a cell's content belong in
  // the detail.
  if (watched.reported.insert(kind).second && OnViolation) {
    OnViolation(watched.name + ": " + kind + detail);
  }
}

void UpdateInvariants::ErasedEarlier(const SimulatedInstrument& instrument) {
  Watched& w = Find(instrument);
  w.erased_earlier = true;
  // The new baseline keeps AtRest from blaming this run for what an earlier one left.
  w.untouched = w.instrument->Flash();
}

void UpdateInvariants::PressBegan() {
  erased_by_update_ = kNone;
  for (Watched& w : watched_) {
    w.untouched = w.instrument->Flash();
    // The flags erased_earlier and reported survive a press: one still permits a late
    // FirmwareUpdating mark, the other prevents repeats.
    w.addressed = w.erased = w.between_erase_and_mark = w.exempt = w.mark_lost = false;
  }
}

void UpdateInvariants::Sending(const SimulatedInstrument& instrument, const Report& report) {
  if (report[kCommandByte] == CmdEraseFlash) {
    // Set on sending, whether or not the erase arrives; erased waits for receipt.
    Find(instrument).addressed = Find(instrument).erased_earlier = true;
  }
}

void UpdateInvariants::Received(const SimulatedInstrument& instrument, const Report& report) {
  Watched& w = Find(instrument);
  const std::uint8_t command = report[kCommandByte];
  if (command == CmdEraseFlash) {
    w.erased = true;
    // An index stays valid when Watch grows the vector, where a pointer would not.
    erased_by_update_ = static_cast<std::size_t>(&w - watched_.data());
    w.between_erase_and_mark = true;
  } else if (command == CmdWriteBlock && !w.erased) {
    Violation(w, "a block reached an instrument that this update did not erase");
  } else if (command == CmdWriteBlock && w.instrument->Memory(FirmwareStateCell) == 1) {
    Violation(w, "a block reached an instrument whose state cell still says complete");
  }
  const int value = StateCellValue(report);
  if (value == 1 && !w.erased) {
    Violation(w, "the complete mark reached an instrument that this update did not erase");
  } else if (value >= 0 && !w.addressed && !(value == FirmwareUpdating && w.erased_earlier)) {
    Violation(w, "a state mark reached an instrument that this update's erase was not sent to");
  }
  if (value >= 0) {
    // A mark of any value that arrives ends the wait and cancels earlier losses.
    w.between_erase_and_mark = w.mark_lost = false;
  }
}

void UpdateInvariants::Lost(const SimulatedInstrument& instrument, const Report& report) {
  if (StateCellValue(report) == 0x88) {
    Find(instrument).mark_lost = true;
  }
}

void UpdateInvariants::Unplugged(const SimulatedInstrument& instrument) {
  Watched& w = Find(instrument);
  // Must run before erased is cleared below. Keeping the old value preserves the exemption when
  // the instrument is unplugged a second time.
  w.exempt = w.exempt || (w.erased && w.between_erase_and_mark);
  w.addressed = w.erased = false;
}

void UpdateInvariants::SuccessLogged() {
  if (erased_by_update_ == kNone) {
    for (Watched& w : watched_) {
      Violation(w, "success logged, but no instrument acted on this update's erase");
    }
    return;
  }
  // Unplugging does not reset the index, so a success is still checked against the instrument that
  // was erased.
  Watched* erased = &watched_[erased_by_update_];
  const std::uint8_t cell = erased->instrument->Memory(FirmwareStateCell);
  const bool image = IsImage(erased->instrument->Flash());
  if (!image || cell != 1) {
    Violation(*erased, "success logged while the instrument does not hold a complete image",
              std::string(" (flash ") + (image ? "=" : "!=") + " image, state cell " +
                  std::to_string(cell) + ")");
  }
}

void UpdateInvariants::AtRest() {
  for (Watched& w : watched_) {
    // Both flags are needed: a mark is still owed since the erase, and a 0x88 was lost on the way.
    const bool unmarkable = w.between_erase_and_mark && w.mark_lost;
    if (w.exempt || unmarkable || w.instrument->Memory(FirmwareStateCell) != 1) {
      continue;
    }
    const std::vector<std::uint8_t> flash = w.instrument->Flash();
    // A flash equal to the baseline is fine, as when an update stops before its erase.
    if (!IsImage(flash) && flash != w.untouched) {
      Violation(w, "state cell 1 over a flash that is neither the image nor the one before");
    }
  }
}

}  // namespace kr29::testing
