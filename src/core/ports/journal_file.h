#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "state/text.h"

namespace kr29 {

// A moment in the user's local time, with that zone's offset from UTC at the moment.
struct LocalTime {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  int OffsetMinutes = 0;
};

// The journal's file once opened: one handle for its reads and its appends. Closing it (its
// destruction) releases the lock.
class OpenJournal {
 public:
  virtual ~OpenJournal() = default;
  // Takes the lock that every writer of this journal, in any process or thread, takes for one
  // append. Waits `milliseconds` at most; false when it was not had by then.
  virtual bool Lock(int milliseconds) = 0;
  // The file's length in bytes, and up to `size` of its bytes from `offset` on (fewer at its
  // end); nothing on a read fault.
  virtual std::optional<std::uint64_t> Length() = 0;
  virtual std::optional<std::string> ReadAt(std::uint64_t offset, std::size_t size) = 0;
  // Writes `bytes` at the file's end, whatever another writer appended meanwhile.
  virtual bool Append(std::string_view bytes) = 0;
  // Returns once what was appended is on the disk.
  virtual bool Sync() = 0;
  // Why the last of the above failed, in a few words.
  virtual std::string Error() const = 0;
};

enum class JournalAccess { Read, Append };

// Why the journal could not be opened: not there yet, or another reason in a few words.
struct JournalOpenFault {
  bool Missing = false;
  std::string Reason;
};

// The file the update journal is kept in, and the calendar clock its records are dated by.
// Each platform keeps it in the user's state folder and gives only these few operations; the
// rules of appending to it are the core's. Tests keep it in memory. Safe to use from several
// threads: each call opens what it needs afresh.
class JournalFile {
 public:
  virtual ~JournalFile() = default;
  // The journal when it is a regular file: never followed through a symbolic link and never
  // waited on (a FIFO is refused unopened). To append, it must also be the user's own, in a
  // folder of the user's own.
  virtual std::unique_ptr<OpenJournal> Open(JournalAccess access, JournalOpenFault& fault) = 0;
  // Makes a new journal holding `header` alone, in folders of the user's own made as needed:
  // written aside (a name of this process and thread alone) and moved into place, so that
  // nobody ever finds it without its header. A journal that another writer placed first is
  // kept as it is and counts as made. False, with `error` set, when there is none now.
  virtual bool Create(std::string_view header, std::string& error) = 0;
  // Why Create would fail, in a few words; empty when it would not. Leaves nothing behind.
  virtual std::string CreationProblem() = 0;
  // Where the journal is, as a user would look for it; as UTF-8 and as the window shows it.
  virtual std::string Location() const = 0;
  virtual Text LocationText() const = 0;
  // Tells this program's records apart from those of another copy writing at the same time.
  virtual std::string WriterId() const = 0;
  // The computer's name: a record written elsewhere (a journal brought along) is weaker
  // evidence of what an instrument here went through.
  virtual std::string Host() const = 0;
  virtual LocalTime Now() = 0;

  // The journal's length and up to `size` of its bytes from `offset` on, so that a large
  // journal is read a piece at a time; or its whole text. 0 and empty when there is none yet;
  // nothing when it cannot be read.
  std::optional<std::uint64_t> Length() {
    return Read<std::uint64_t>([](OpenJournal& journal) { return journal.Length(); });
  }
  std::optional<std::string> ReadAt(std::uint64_t offset, std::size_t size) {
    return Read<std::string>([&](OpenJournal& journal) { return journal.ReadAt(offset, size); });
  }
  std::optional<std::string> ReadAll() {
    return Read<std::string>([](OpenJournal& journal) -> std::optional<std::string> {
      const std::optional<std::uint64_t> length = journal.Length();
      return length ? journal.ReadAt(0, static_cast<std::size_t>(*length)) : std::nullopt;
    });
  }

 private:
  template <typename Value, typename Reading>
  std::optional<Value> Read(const Reading& reading) {
    JournalOpenFault fault;
    const std::unique_ptr<OpenJournal> journal = Open(JournalAccess::Read, fault);
    if (!journal) {
      return fault.Missing ? std::optional<Value>(Value{}) : std::nullopt;
    }
    return reading(*journal);
  }
};

}  // namespace kr29
