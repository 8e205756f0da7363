#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/update_journal_file.h"

namespace kr29::testing {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "head\n";

// A local application-data folder of the test's own.
struct AppDataFolder : ::testing::Test {
  AppDataFolder() {
    root =
        fs::temp_directory_path() / ("kr29-journal-test-" + std::to_string(GetCurrentProcessId()) +
                                     "-" + std::to_string(++count));
    fs::create_directories(root);
    SetEnvironmentVariableW(L"LOCALAPPDATA", root.wstring().c_str());
    path = root / "kr29-flasher" / "journal.csv";
  }
  ~AppDataFolder() override {
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  static std::string Contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string Line(int i) { return "record " + std::to_string(i) + "\n"; }
  static inline int count = 0;
  fs::path root;
  fs::path path;
};

TEST_F(AppDataFolder, TheFirstRecordCreatesTheFolderAndTheHeader) {
  const auto journal = OpenUserJournal(FlasherJournalName);
  EXPECT_EQ(fs::path(journal->Location()), path);
  EXPECT_EQ(journal->ReadAll(), std::optional<std::string>(""));

  std::string error;
  ASSERT_TRUE(journal->Append(kHeader, Line(1), error)) << error;
  ASSERT_TRUE(journal->Append(kHeader, Line(2), error)) << error;

  EXPECT_EQ(Contents(path), kHeader + Line(1) + Line(2));
  EXPECT_EQ(journal->ReadAll(), Contents(path));
  EXPECT_EQ(fs::directory_iterator(path.parent_path())->path(), path);  // nothing aside
}

TEST_F(AppDataFolder, ARecordAfterATornLineStartsALineOfItsOwn) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << kHeader << "record 1 cut sho";

  std::string error;
  ASSERT_TRUE(OpenUserJournal(FlasherJournalName)->Append(kHeader, Line(2), error)) << error;

  EXPECT_EQ(Contents(path), kHeader + "record 1 cut sho\n" + Line(2));
}

TEST_F(AppDataFolder, TwoWritersAtOnceLoseNoLineAndWriteOneHeader) {
  constexpr int kLines = 200;
  const auto write = [](int writer) {
    const auto journal = OpenUserJournal(FlasherJournalName);
    std::string error;
    for (int i = 0; i < kLines; ++i) {
      EXPECT_TRUE(
          journal->Append(kHeader, "writer " + std::to_string(writer) + " " + Line(i), error))
          << error;
    }
  };
  std::thread first(write, 1), second(write, 2);
  first.join();
  second.join();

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
  EXPECT_EQ(records, 2 * kLines);
}

TEST_F(AppDataFolder, AFolderThatCannotBeMadeFailsTheWriteWithItsReason) {
  std::ofstream(root / "kr29-flasher") << "a file where the folder should be";
  std::string error;
  EXPECT_FALSE(OpenUserJournal(FlasherJournalName)->Append(kHeader, Line(1), error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kr29::testing
