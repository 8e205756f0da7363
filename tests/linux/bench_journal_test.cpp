// The journal every bench slot writes at once: eight threads, one file, nothing lost, torn or
// merged, the journal created once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "app/update_journal_file.h"
#include "bench/slot_journal_file.h"
#include "journal/journal_appender.h"
#include "tests/support/journal_file_checks.h"

namespace kr29::testing {
namespace {

namespace fs = std::filesystem;

TEST(BenchJournal, EightSlotsAppendingAtOnceLoseNothing) {
  char pattern[] = "/tmp/kr29-bench-journal-XXXXXX";
  const std::string root = mkdtemp(pattern);
  setenv("XDG_STATE_HOME", root.c_str(), 1);
  constexpr int kSlots = 8;
  constexpr int kLines = 50;
  {
    const std::unique_ptr<JournalFile> shared = OpenUserJournal(FlasherJournalName);
    std::mutex turns;
    std::vector<std::thread> threads;
    std::set<std::string> writers;
    for (int slot = 1; slot <= kSlots; ++slot) {
      writers.insert(SlotJournalFile(*shared, turns, slot).WriterId());
      threads.emplace_back([&shared, &turns, slot] {
        SlotJournalFile file(*shared, turns, slot);
        JournalAppender appender(file);
        for (int i = 0; i < kLines; ++i) {
          std::string error;
          const std::string line = file.WriterId() + " " + std::to_string(i) + "\n";
          EXPECT_TRUE(appender.Append("head\n", line, error)) << error;
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(writers.size(), static_cast<std::size_t>(kSlots));
  }
  std::istringstream text(journal_file::Contents(root + "/kr29-flasher/journal.csv"));
  std::string header;
  std::getline(text, header);
  EXPECT_EQ(header, "head");
  std::set<std::string> lines;
  int count = 0;
  for (std::string line; std::getline(text, line); ++count) {
    lines.insert(line);
  }
  EXPECT_EQ(count, kSlots * kLines);
  EXPECT_EQ(lines.size(), static_cast<std::size_t>(kSlots * kLines));
  unsetenv("XDG_STATE_HOME");
  fs::remove_all(root);
}

}  // namespace
}  // namespace kr29::testing
