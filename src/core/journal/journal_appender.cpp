#include "journal/journal_appender.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

namespace kr29 {

namespace {

using std::chrono::steady_clock;

const std::string kLockHeld = "another program holds its lock";

// The writers of one process take turns here before they take the file's lock, so that
// one port object may be shared between threads.
std::mutex& ProcessTurn() {
  static std::mutex turn;
  return turn;
}

// Tried again every millisecond rather than with a timed mutex, whose timed lock the thread
// sanitizer does not follow.
bool TakeTurn(std::unique_lock<std::mutex>& turn, steady_clock::time_point deadline) {
  while (!turn.try_lock()) {
    if (steady_clock::now() >= deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

int MillisecondsUntil(steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

bool JournalAppender::Append(std::string_view header, std::string_view line, std::string& error) {
  // One wait for both turns, the process's and the file's.
  const auto deadline = steady_clock::now() + std::chrono::milliseconds(LockWaitMilliseconds);
  std::unique_lock turn(ProcessTurn(), std::defer_lock);
  if (!TakeTurn(turn, deadline)) {
    error = kLockHeld;
    return false;
  }
  JournalOpenFault fault;
  std::unique_ptr<OpenJournal> journal = file_.Open(JournalAccess::Append, fault);
  if (!journal && fault.Missing) {
    if (!file_.Create(header, error)) {
      return false;
    }
    journal = file_.Open(JournalAccess::Append, fault);
  }
  if (!journal) {
    error = fault.Reason;
    return false;
  }
  // The torn-line check reads the end before the write, which another writer's line may be
  // landing in: the lock is held for one line and its sync.
  if (!journal->Lock(MillisecondsUntil(deadline))) {
    error = kLockHeld;
    return false;
  }
  // A line torn by a crash mid-write has no newline: this one must not be glued onto it.
  const std::optional<std::uint64_t> length = journal->Length();
  const std::optional<std::string> last =
      length && *length > 0 ? journal->ReadAt(*length - 1, 1) : std::nullopt;
  std::string bytes(last && !last->empty() && last->back() != '\n' ? "\n" : "");
  bytes += line;
  if (!journal->Append(bytes) || !journal->Sync()) {
    error = journal->Error();
    return false;
  }
  return true;
}

std::string JournalAppender::Problem() {
  JournalOpenFault fault;
  if (file_.Open(JournalAccess::Append, fault) != nullptr) {
    return "";
  }
  return fault.Missing ? file_.CreationProblem() : fault.Reason;
}

}  // namespace kr29
