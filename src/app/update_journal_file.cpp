/*
 * Keeps an update journal in the program state from before the devices attach until they are gone,
 * and prints a journal's records. WithJournal returns a function that builds the journal first,
 * then runs the wrapped `attach` and holds what it returns. PrintJournal works without the program
 * state: it opens the file itself and reads it either line by line or as a list of the last
 * records.
 */
#include "app/update_journal_file.h"

#include <iostream>
#include <string>
#include <utility>

#include "app/platform.h"
#include "journal/journal_reading.h"
#include "journal/journal_table.h"
#include "journal/update_journal.h"

namespace kr29 {

namespace {

constexpr std::size_t kRecordsShown = 20;

// journal_ is built on *file_, so file_ is declared before it: the file is opened first and
// destroyed after the journal.
class JournalAttachment : public DeviceAttachment {
 public:
  JournalAttachment(std::string_view file_name, ProgramState& S)
      : S_(S), file_(OpenUserJournal(file_name)), journal_(*file_, std::cerr) {
    journal_.Attach(S);
  }
  ~JournalAttachment() override {
    // The devices go first: nothing can end an update after them.
    devices_.reset();
    // Cleared while journal_ still exists, since the members are destroyed after this body.
    S_.Journal = nullptr;
  }
  JournalAttachment(const JournalAttachment&) = delete;
  JournalAttachment& operator=(const JournalAttachment&) = delete;

  void Hold(std::unique_ptr<DeviceAttachment> devices) { devices_ = std::move(devices); }

 private:
  ProgramState& S_;
  std::unique_ptr<JournalFile> file_;
  UpdateJournal journal_;
  std::unique_ptr<DeviceAttachment> devices_;
};

}  // namespace

AttachDevices WithJournal(std::string_view file_name, AttachDevices attach) {
  // The name is copied because the returned function can outlive the characters that file_name
  // views.
  return [name = std::string(file_name), attach = std::move(attach)](ProgramState& S, UiThread& ui,
                                                                     TMForm& form) {
    auto journal = std::make_unique<JournalAttachment>(name, S);
    // An empty `attach` is allowed: the journal is then kept with no devices.
    if (attach) {
      journal->Hold(attach(S, ui, form));
    }
    return std::unique_ptr<DeviceAttachment>(std::move(journal));
  };
}

int PrintJournal(std::string_view file_name, const JournalListing& listing, std::ostream& out,
                 std::ostream& err) {
  const std::unique_ptr<JournalFile> file = OpenUserJournal(file_name);
  const JournalFilter filter{listing.Serial, listing.Csv};
  bool readable = true;
  if (listing.Csv && !listing.Last) {
    out << SpreadsheetHeader;
    readable = EachLine(*file, [&](std::string_view line) {
      // MayKeep sees the raw line, so a line it turns down costs no parsing; Keeps decides on the
      // parsed record.
      if (filter.MayKeep(line)) {
        if (const auto record = ParseJournalLine(line); record && filter.Keeps(*record)) {
          out << SpreadsheetRow(*record);
        }
      }
    });
  } else {
    const auto records = LastRecords(*file, filter, listing.Last.value_or(kRecordsShown));
    readable = records.has_value();
    if (readable && listing.Csv) {
      // Unlike the line-by-line branch, the header here waits until the read has succeeded.
      out << SpreadsheetHeader;
      for (const JournalRecord& record : *records) {
        out << SpreadsheetRow(record);
      }
    } else if (readable) {
      out << "Update journal " << Printable(file->Location()) << ": the last " << records->size()
          << " record" << (records->size() == 1 ? "" : "s")
          << (listing.Serial.empty() ? "" : " of " + Printable(listing.Serial)) << "\n";
      if (!records->empty()) {
        out << JournalTable(*records);
      }
    }
  }
  if (!readable) {
    err << "cannot read the update journal " << file->Location() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace kr29
