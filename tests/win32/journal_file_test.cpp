#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/platform.h"
#include "tests/support/journal_file_checks.h"

namespace kr29::testing {
namespace {

namespace fs = std::filesystem;
using namespace journal_file;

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
  static inline int count = 0;
  fs::path root;
  fs::path path;
};

TEST_F(AppDataFolder, TheFirstRecordCreatesTheFolderAndTheHeader) {
  FirstRecordsCreateTheJournal(path);
}

TEST_F(AppDataFolder, ARecordAfterATornLineStartsALineOfItsOwn) {
  ARecordAfterATornLineStartsALineOfItsOwn(path);
}

// Two writers with handles of their own, as two copies of the program have.
TEST_F(AppDataFolder, TwoWritersAtOnceLoseNoLineAndWriteOneHeader) {
  TwoWritersAtOnceLoseNoLine(path, 200, [](const std::function<bool(int)>& write) {
    bool wrote[2] = {};
    std::thread first([&] { wrote[0] = write(1); });
    std::thread second([&] { wrote[1] = write(2); });
    first.join();
    second.join();
    EXPECT_TRUE(wrote[0] && wrote[1]);
  });
}

TEST_F(AppDataFolder, AFolderThatCannotBeMadeFailsTheWriteWithItsReason) {
  std::ofstream(root / "kr29-flasher") << "a file where the folder should be";
  std::string error;
  EXPECT_FALSE(OpenUserJournal(FlasherJournalName)->Append(kHeader, Line(1), error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kr29::testing
