#include "journal/update_journal.h"

#include "device/commands.h"
#include "image/firmware_image.h"
#include "ports/view.h"

namespace kr29 {

void UpdateJournal::Attach(ProgramState& S) {
  if (const auto text = file_.ReadAll()) {
    S.ErasedInstruments.merge(ErasedInstruments(*text));
  }
  S.Journal = this;
  if (const std::string problem = appender_.Problem(); !problem.empty()) {
    TellNotWritten(S, problem);
  }
}

void UpdateJournal::Opened(const ProgramState& S) {
  open_ = {};
  open_.Record = file_.WriterId() + "-" + std::to_string(++records_);
  open_.Started = Iso8601(file_.Now());
  open_.Serial = ToUtf8(S.UpdateSerial);
  open_.FirmwareBefore = ToUtf8(S.InstrumentVersion);
  open_.StateBefore = S.InstrumentState == FirmwareComplete ? "complete" : "interrupted";
  open_.ImageVersion = ToUtf8(ImageVersion);
  open_.ImageSha256 = FirmwareImageSha256;
  open_.ProgramVersion = KR29_PROGRAM_VERSION;
  Write(S);
}

void UpdateJournal::Closed(const ProgramState& S, const Text& result) {
  open_.Ended = Iso8601(file_.Now());
  open_.Blocks = S.BlocksConfirmed;
  open_.Result = ToUtf8(result);
  Write(S);
}

void UpdateJournal::Write(const ProgramState& S) {
  std::string error;
  if (!appender_.Append(JournalHeader, JournalLine(open_), error)) {
    TellNotWritten(S, error);
  }
}

void UpdateJournal::TellNotWritten(const ProgramState& S, const std::string& reason) {
  if (failure_told_) {
    return;
  }
  failure_told_ = true;
  errors_ << "cannot write the update journal " << file_.Location() << ": " << reason
          << " (updates go on without it)\n";
  S.MForm->AppendLog(u"Журнал обновлений не записывается: " + file_.LocationText());
}

}  // namespace kr29
