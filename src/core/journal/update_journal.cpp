#include "journal/update_journal.h"

#include "device/commands.h"
#include "image/firmware_image.h"
#include "journal/journal_evidence.h"
#include "journal/journal_reading.h"
#include "journal/journal_time.h"
#include "ports/view.h"

namespace kr29 {

namespace {

std::string Joined(const std::vector<Text>& lines) {
  std::string joined;
  for (const Text& line : lines) {
    if (!joined.empty()) {
      joined += "; ";
    }
    joined += ToUtf8(line);
  }
  return joined;
}

}  // namespace

void UpdateJournal::Attach(ProgramState& S) {
  S.Journal = this;
  if (const std::string problem = appender_.Problem(); !problem.empty()) {
    TellNotWritten(S, problem);
  }
}

void UpdateJournal::Opened(const ProgramState& S) {
  open_ = {};
  open_.Record = file_.WriterId() + "-" + std::to_string(++records_);
  open_.Event = EventOpened;
  open_.Started = Iso8601(file_.Now());
  open_.Serial = ToUtf8(S.UpdateSerial);
  open_.FirmwareBefore = ToUtf8(S.InstrumentVersion);
  open_.StateBefore = S.InstrumentState == FirmwareComplete ? "complete" : "interrupted";
  open_.BatteryMillivolts = S.BatteryMillivolts ? std::to_string(*S.BatteryMillivolts) : "";
  open_.ImageVersion = ToUtf8(ImageVersion);
  open_.ImageSha256 = FirmwareImageSha256;
  open_.Host = file_.Host();
  open_.ProgramVersion = KR29_PROGRAM_VERSION;
  own_.insert(open_.Record);
  Write(S, open_);
}

void UpdateJournal::Marked(const ProgramState& S) {
  // A stop confirms 0x88 once more; the record keeps the mark the blocks went out over.
  if (!open_.Marked.empty()) {
    return;
  }
  open_.Event = EventMarked;
  open_.Marked = Iso8601(file_.Now());
  Write(S, open_);
}

void UpdateJournal::Closed(const ProgramState& S, const Text& result) {
  open_.Event = EventClosed;
  open_.Ended = Iso8601(file_.Now());
  open_.Blocks = S.BlocksConfirmed;
  open_.Result = ToUtf8(result);
  open_.Detail = Joined(S.UpdateFaults);
  Write(S, open_);
}

ReloadWord UpdateJournal::Weigh(const ProgramState& S, bool erased_here) {
  bool readable = false;
  weighed_ = LatestRecordOf(file_, ToUtf8(S.InstrumentSerial), EvidenceBytes, readable);
  ReloadWord here = ThisRunsWord(erased_here);
  if (!weighed_) {
    return here;
  }
  ReloadWord word = WeighRecord(*weighed_, file_.Host(), UtcSeconds(file_.Now()));
  // Of its own records this run knows more than their lines on the disk (a line may not have
  // reached it), short of another copy's word that the instrument was marked since; a newer
  // record of another copy's settles it either way.
  if (word.Verdict != ReloadVerdict::None && own_.contains(weighed_->Record)) {
    return here;
  }
  return word;
}

void UpdateJournal::Remarked(const ProgramState& S) {
  if (!weighed_) {
    return;
  }
  JournalRecord line = *weighed_;
  line.Event = EventRemarked;
  line.Marked = Iso8601(file_.Now());
  Write(S, line);
}

void UpdateJournal::Write(const ProgramState& S, const JournalRecord& record) {
  std::string error;
  if (!appender_.Append(JournalHeader, JournalLine(record), error)) {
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
