#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

#include "app/platform.h"
#include "app/update_journal_file.h"
#include "journal/journal_appender.h"

// What every platform's journal file promises, checked on the file at `path` that
// OpenUserJournal(FlasherJournalName) names in the folder the calling test set up.
namespace kr29::testing::journal_file {

namespace fs = std::filesystem;

inline const std::string kHeader = "head\n";

inline std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::string Line(int i) {
  return "record " + std::to_string(i) + "\n";
}

// One record appended as the program appends it.
inline bool AppendRecord(const std::string& line, std::string& error) {
  const auto journal = OpenUserJournal(FlasherJournalName);
  return JournalAppender(*journal).Append(kHeader, line, error);
}

// The first record creates the folder and the file with its header; nothing is left aside.
inline void FirstRecordsCreateTheJournal(const fs::path& path) {
  const auto journal = OpenUserJournal(FlasherJournalName);
  EXPECT_EQ(fs::path(journal->Location()), path);
  EXPECT_EQ(journal->ReadAll(), std::optional<std::string>(""));  // none yet
  EXPECT_EQ(journal->Length(), std::optional<std::uint64_t>(0));
  EXPECT_EQ(journal->ReadAt(0, 10), std::optional<std::string>(""));

  JournalAppender appender(*journal);
  EXPECT_EQ(appender.Problem(), "");
  std::string error;
  ASSERT_TRUE(appender.Append(kHeader, Line(1), error)) << error;
  ASSERT_TRUE(appender.Append(kHeader, Line(2), error)) << error;

  EXPECT_EQ(Contents(path), kHeader + Line(1) + Line(2));
  EXPECT_EQ(journal->ReadAll(), Contents(path));
  // A piece at a time, from anywhere, fewer bytes at the end.
  EXPECT_EQ(journal->Length(), Contents(path).size());
  EXPECT_EQ(journal->ReadAt(kHeader.size() + 2, 5), "cord ");
  EXPECT_EQ(journal->ReadAt(Contents(path).size() - 3, 10), " 2\n");
  EXPECT_EQ(journal->ReadAt(Contents(path).size() + 1, 10), "");
  EXPECT_EQ(fs::directory_iterator(path.parent_path())->path(), path);
}

// A line torn by a crash does not swallow the next record.
inline void ARecordAfterATornLineStartsALineOfItsOwn(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << kHeader << "record 1 cut sho";

  std::string error;
  ASSERT_TRUE(AppendRecord(Line(2), error)) << error;

  EXPECT_EQ(Contents(path), kHeader + "record 1 cut sho\n" + Line(2));
}

// A folder where the journal should be is neither written nor read.
inline void AFolderAtThePathIsRefused(const fs::path& path) {
  fs::create_directories(path);
  const auto journal = OpenUserJournal(FlasherJournalName);
  JournalAppender appender(*journal);
  EXPECT_EQ(appender.Problem(), "it is a folder");
  std::string error;
  EXPECT_FALSE(appender.Append(kHeader, Line(1), error));
  EXPECT_EQ(error, "it is a folder");
  EXPECT_EQ(journal->ReadAll(), std::nullopt);
  EXPECT_EQ(journal->Length(), std::nullopt);
}

// A link at the journal's path is not followed: what it points at is neither written nor read.
// `link(target, at)` makes a symbolic link at `at`; false where links cannot be made.
inline void ALinkAtThePathIsNotFollowed(
    const fs::path& path, const std::function<bool(const fs::path&, const fs::path&)>& link) {
  fs::create_directories(path.parent_path());
  const fs::path elsewhere = path.parent_path().parent_path() / "elsewhere.csv";
  std::ofstream(elsewhere, std::ios::binary) << kHeader;
  if (!link(elsewhere, path)) {
    GTEST_SKIP() << "no symbolic link can be made here";
  }
  std::string error;
  EXPECT_FALSE(AppendRecord(Line(1), error));
  EXPECT_EQ(error, "it is a symbolic link");
  EXPECT_EQ(OpenUserJournal(FlasherJournalName)->ReadAll(), std::nullopt);
  EXPECT_EQ(Contents(elsewhere), kHeader);
}

// `run_writers(write)` runs `write(writer)` for writers 1 and 2 at the same time; each
// appends `lines` records into a journal not there yet. One header, every line whole.
inline void TwoWritersAtOnceLoseNoLine(
    const fs::path& path, int lines,
    const std::function<void(std::function<bool(int)>)>& run_writers) {
  run_writers([lines](int writer) {
    const auto journal = OpenUserJournal(FlasherJournalName);
    JournalAppender appender(*journal);
    std::string error;
    bool all = true;
    for (int i = 0; i < lines; ++i) {
      all = appender.Append(kHeader, "writer " + std::to_string(writer) + " " + Line(i), error) &&
            all;
    }
    return all;
  });

  std::istringstream text(Contents(path));
  std::string line;
  std::getline(text, line);
  EXPECT_EQ(line + "\n", kHeader);
  int records = 0;
  while (std::getline(text, line)) {
    EXPECT_EQ(line.rfind("writer ", 0), 0u) << line;
    EXPECT_NE(line.find(" record "), std::string::npos) << line;
    ++records;
  }
  EXPECT_EQ(records, 2 * lines);
}

// Runs TwoWritersAtOnceLoseNoLine's writers as two threads of this process.
inline void InTwoThreads(const std::function<bool(int)>& write) {
  bool wrote[2] = {};
  std::thread first([&] { wrote[0] = write(1); });
  std::thread second([&] { wrote[1] = write(2); });
  first.join();
  second.join();
  EXPECT_TRUE(wrote[0] && wrote[1]);
}

}  // namespace kr29::testing::journal_file
