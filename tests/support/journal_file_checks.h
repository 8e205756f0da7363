#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "app/platform.h"
#include "app/update_journal_file.h"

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

// The first record creates the folder and the file with its header; nothing is left aside.
inline void FirstRecordsCreateTheJournal(const fs::path& path) {
  const auto journal = OpenUserJournal(FlasherJournalName);
  EXPECT_EQ(fs::path(journal->Location()), path);
  EXPECT_EQ(journal->ReadAll(), std::optional<std::string>(""));  // none yet

  std::string error;
  ASSERT_TRUE(journal->Append(kHeader, Line(1), error)) << error;
  ASSERT_TRUE(journal->Append(kHeader, Line(2), error)) << error;

  EXPECT_EQ(Contents(path), kHeader + Line(1) + Line(2));
  EXPECT_EQ(journal->ReadAll(), Contents(path));
  EXPECT_EQ(fs::directory_iterator(path.parent_path())->path(), path);
}

// A line torn by a crash does not swallow the next record.
inline void ARecordAfterATornLineStartsALineOfItsOwn(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << kHeader << "record 1 cut sho";

  std::string error;
  ASSERT_TRUE(OpenUserJournal(FlasherJournalName)->Append(kHeader, Line(2), error)) << error;

  EXPECT_EQ(Contents(path), kHeader + "record 1 cut sho\n" + Line(2));
}

// `run_writers(write)` runs `write(writer)` for writers 1 and 2 at the same time; each
// appends `lines` records into a journal not there yet. One header, every line whole.
inline void TwoWritersAtOnceLoseNoLine(
    const fs::path& path, int lines,
    const std::function<void(std::function<bool(int)>)>& run_writers) {
  run_writers([lines](int writer) {
    const auto journal = OpenUserJournal(FlasherJournalName);
    std::string error;
    bool all = true;
    for (int i = 0; i < lines; ++i) {
      all = journal->Append(kHeader, "writer " + std::to_string(writer) + " " + Line(i), error) &&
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

}  // namespace kr29::testing::journal_file
