#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/platform.h"
#include "app/update_journal_file.h"
#include "bench/slot_journal_file.h"
#include "journal/journal_appender.h"
#include "tests/support/journal_file_checks.h"

// The journal every bench slot writes at once, on each platform's file.
namespace kr29::testing::journal_file {

// Eight slots of one bench append into a journal not there yet, each on a thread of its own
// and all at once: one header, every record whole and on its own line, none lost, and the
// slots' writer ids distinct.
inline void EightSlotsAppendingAtOnceLoseNothing(const fs::path& path) {
  constexpr int kSlots = 8;
  constexpr int kLines = 50;
  const std::unique_ptr<JournalFile> shared = OpenUserJournal(FlasherJournalName);
  std::mutex turns;
  std::set<std::string> writers;
  std::vector<std::thread> threads;
  // All at once: a thread's first record would be long written while the next one starts.
  std::latch start(kSlots);
  for (int slot = 1; slot <= kSlots; ++slot) {
    writers.insert(SlotJournalFile(*shared, turns, slot).WriterId());
    threads.emplace_back([&shared, &turns, &start, slot] {
      SlotJournalFile file(*shared, turns, slot);
      JournalAppender appender(file);
      start.arrive_and_wait();
      for (int i = 0; i < kLines; ++i) {
        std::string error;
        const std::string line = file.WriterId() + " " + std::to_string(i) + "\n";
        EXPECT_TRUE(appender.Append(kHeader, line, error)) << error;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(writers.size(), static_cast<std::size_t>(kSlots));

  std::istringstream text(Contents(path));
  std::string line;
  std::getline(text, line);
  EXPECT_EQ(line + "\n", kHeader);
  std::set<std::string> lines;
  int count = 0;
  for (; std::getline(text, line); ++count) {
    lines.insert(line);
  }
  std::set<std::string> expected;
  for (const std::string& writer : writers) {
    for (int i = 0; i < kLines; ++i) {
      expected.insert(writer + " " + std::to_string(i));
    }
  }
  EXPECT_EQ(count, kSlots * kLines);
  EXPECT_EQ(lines, expected);
}

}  // namespace kr29::testing::journal_file
