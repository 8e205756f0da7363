#pragma once

#include <cassert>
#include <cstdint>

#include "ports/view.h"
#include "state/program_state.h"

namespace kr29 {

// Told for as long as an instrument is being written: from the moment its erase is about to go
// out until the update ends, however it ends (completed, stopped, instrument lost, program
// closed). A shell keeps the machine awake, or asks the system for finer timers, for exactly
// that long. The end carries how the update ended, in the words of UpdateRecord::Closed.
class UpdateListener {
 public:
  virtual ~UpdateListener() = default;
  virtual void UpdateBegan() = 0;
  virtual void UpdateEnded(const Text& result) = 0;
};

// What the poll is to do about an instrument that says complete, given what is known of it.
enum class ReloadVerdict {
  None,  // nothing says that it may be erased
  Mark,  // it was erased and never marked: have it say 0x88, and ask for the firmware
  Ask,   // the evidence is too old or weak to write it: only ask for the firmware
};
struct ReloadWord {
  ReloadVerdict Verdict = ReloadVerdict::None;
  Text Why;  // for the log, when only asking
};
// What this run knows by itself: an erase of its own that neither completed nor was marked.
inline ReloadWord ThisRunsWord(bool erased_here) {
  return {erased_here ? ReloadVerdict::Mark : ReloadVerdict::None, u""};
}

// Keeps the service record of every update: opened before its erase goes out, so that even a
// program killed mid-update leaves it behind, noted when the instrument confirmed its 0x88 mark,
// and closed with how the update ended. Read afresh whenever the poll meets an instrument.
class UpdateRecord {
 public:
  virtual ~UpdateRecord() = default;
  virtual void Opened(const ProgramState& S) = 0;
  virtual void Marked(const ProgramState& S) = 0;
  virtual void Closed(const ProgramState& S, const Text& result) = 0;
  // The word on the held instrument, which says complete; `erased_here` when this run erased
  // it and has not seen it marked or completed since.
  virtual ReloadWord Weigh(const ProgramState& S, bool erased_here) = 0;
  // The poll had the held instrument confirm 0x88 on the word that Weigh last gave.
  virtual void Remarked(const ProgramState& S) = 0;
};

// How an update ended, in the event log's words: the success line, or what stopped it.
inline const Text UpdateSucceeded = u"Прошивка успешно";
inline const Text UpdateEraseFailed = u"Сбой очистки";
inline const Text UpdateBlockFailed = u"Сбой записи 1 ";
inline const Text UpdateMarkFailed = u"Ошибка записи";
inline const Text UpdateWindowClosed = u"Окно закрыто во время обновления";
inline const Text UpdateInputReport = u"Прибор прислал отчёт во время обновления";
inline const Text UpdateStoppedByOperator = u"Остановлено оператором";
inline Text InstrumentLost(const ProgramState& S) {
  return u"Дравик КР-" + S.ModelText + u" отключен";
}
// Another program holds the instrument's write claim: told by a press that cannot have it, and
// by the poll, which keeps off the instrument meanwhile.
inline const Text HeldByAnotherProgram = u"Прибор занят другой программой";
// A press refused because the instrument's option bits do not allow writing.
inline const Text WriteBitsNotSet = u"Биты записи не установлены";
// The event log's last line after any stopped update.
inline const Text UpdateStoppedLine = u"Обновление прервано: прибор нужно прошить заново";

inline bool UpdateRunning(const ProgramState& S) {
  return S.UpdateDevice != nullptr;
}

// Whether the update that was running when `update` was taken from S.UpdatesBegun still runs.
inline bool SameUpdateRunning(const ProgramState& S, std::uint32_t update) {
  return UpdateRunning(S) && S.UpdatesBegun == update;
}

// Binds a new update to the instrument held now: from here on only that device object is
// written, until EndUpdate. With none held nothing begins (the erase that follows cannot go
// out either).
inline void BeginUpdate(ProgramState& S) {
  assert(!UpdateRunning(S));
  if (S.CurrentDevice == nullptr) {
    return;
  }
  S.UpdateDevice = S.CurrentDevice;
  ++S.UpdatesBegun;
  S.BlocksConfirmed = 0;
  S.UpdateFaults.clear();
  S.UpdateSerial = S.InstrumentSerial;
  // From here on the instrument may be erased: should the update not complete, it is asked for
  // again when this instrument is next polled.
  if (!S.UpdateSerial.empty()) {
    S.ErasedInstruments.insert(S.UpdateSerial);
  }
  if (S.Journal != nullptr) {
    S.Journal->Opened(S);
  }
  if (S.UpdateEvents != nullptr) {
    S.UpdateEvents->UpdateBegan();
  }
}

// The running update's instrument confirmed its 0x88 mark: from here on it asks for its
// firmware by itself, and should it later say complete, an update completed it.
inline void UpdateMarked(ProgramState& S) {
  S.ErasedInstruments.erase(S.UpdateSerial);
  if (S.Journal != nullptr) {
    S.Journal->Marked(S);
  }
}

// Ends the running update, if there is one, with `result` as the journal's word on it. Nothing
// is sent to its instrument from here on. Short of a success the log says that the instrument
// must be written again.
inline void EndUpdate(ProgramState& S, const Text& result) {
  if (!UpdateRunning(S)) {
    return;
  }
  S.UpdateDevice = nullptr;
  S.UpdateWriteLock.reset();
  const bool completed = result == UpdateSucceeded;
  if (completed) {
    S.ErasedInstruments.erase(S.UpdateSerial);
  }
  if (S.Journal != nullptr) {
    S.Journal->Closed(S, result);
  }
  if (S.UpdateEvents != nullptr) {
    S.UpdateEvents->UpdateEnded(result);
  }
  if (!completed) {
    S.MForm->AppendLog(UpdateStoppedLine);
  }
}

}  // namespace kr29
