#include "app/update_journal_file.h"

#include <iostream>
#include <string>
#include <utility>

#include "journal/update_journal.h"

namespace kr29 {

namespace {

constexpr std::size_t kRecordsShown = 20;

class JournalAttachment : public DeviceAttachment {
 public:
  JournalAttachment(std::string_view file_name, ProgramState& S)
      : S_(S), file_(OpenUserJournal(file_name)), journal_(*file_, std::cerr) {
    journal_.Attach(S);
  }
  ~JournalAttachment() override {
    // The devices go first: nothing can end an update after them.
    devices_.reset();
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
  return [name = std::string(file_name), attach = std::move(attach)](ProgramState& S, UiThread& ui,
                                                                     TMForm& form) {
    auto journal = std::make_unique<JournalAttachment>(name, S);
    if (attach) {
      journal->Hold(attach(S, ui, form));
    }
    return std::unique_ptr<DeviceAttachment>(std::move(journal));
  };
}

int PrintJournal(std::string_view file_name, std::ostream& out, std::ostream& err) {
  const std::unique_ptr<JournalFile> file = OpenUserJournal(file_name);
  const auto text = file->ReadAll();
  if (!text) {
    err << "cannot read the update journal " << file->Location() << "\n";
    return 1;
  }
  const std::vector<JournalRecord> records = ReadJournal(*text);
  out << "Update journal " << file->Location() << ": " << records.size() << " record"
      << (records.size() == 1 ? "" : "s");
  if (records.size() > kRecordsShown) {
    out << ", the last " << kRecordsShown << " shown";
  }
  out << "\n";
  if (!records.empty()) {
    out << JournalTable(records, kRecordsShown);
  }
  return 0;
}

}  // namespace kr29
