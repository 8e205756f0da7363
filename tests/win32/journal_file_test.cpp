#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "app/platform.h"
#include "tests/support/journal_file_checks.h"
#include "tests/support/slot_journal_checks.h"

namespace kr29::testing {
namespace {

namespace fs = std::filesystem;
using namespace journal_file;

// A local application-data folder of the test's own.
struct AppDataFolder : ::testing::Test {
  AppDataFolder() {
    // The process id keeps runs side by side apart and the counter keeps the tests of one run
    // apart: process 812 gives kr29-journal-test-812-1, then kr29-journal-test-812-2.
    root =
        fs::temp_directory_path() / ("kr29-journal-test-" + std::to_string(GetCurrentProcessId()) +
                                     "-" + std::to_string(++count));
    fs::create_directories(root);
    SetEnvironmentVariableW(L"LOCALAPPDATA", root.wstring().c_str());
    // Only `root` exists so far; the first test relies on the kr29-flasher folder still being
    // absent.
    path = root / "kr29-flasher" / "journal.csv";
  }
  ~AppDataFolder() override {
    SetEnvironmentVariableW(L"LOCALAPPDATA", nullptr);
    // With an error_code, remove_all reports a failed removal instead of throwing, which in a
    // destructor would end the whole test program.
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
  TwoWritersAtOnceLoseNoLine(path, 200, InTwoThreads);
}

TEST_F(AppDataFolder, EightBenchSlotsAppendingAtOnceLoseNothing) {
  EightSlotsAppendingAtOnceLoseNothing(path);
}

TEST_F(AppDataFolder, ALinkAtThePathIsNotFollowed) {
  ALinkAtThePathIsNotFollowed(path, [](const fs::path& target, const fs::path& at) {
    // Wine says it made one and makes nothing.
    return CreateSymbolicLinkW(at.c_str(), target.c_str(),
                               SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0 &&
           GetFileAttributesW(at.c_str()) != INVALID_FILE_ATTRIBUTES;
  });
}

TEST_F(AppDataFolder, AFolderAtThePathIsRefused) {
  AFolderAtThePathIsRefused(path);
}

// Another copy's turn costs a record a short wait at most; the journal stays as it was and
// takes records again once the turn is over.
TEST_F(AppDataFolder, ALockHeldByAnotherWriterDropsTheRecordAfterAShortWait) {
  std::string error;
  ASSERT_TRUE(AppendRecord(Line(1), error)) << error;
  std::promise<bool> held;
  std::promise<void> over;
  std::thread other_copy([&] {
    JournalOpenFault fault;
    const auto journal = OpenUserJournal(FlasherJournalName)->Open(JournalAccess::Append, fault);
    held.set_value(journal != nullptr && journal->Lock(0));
    over.get_future().wait();
  });
  ASSERT_TRUE(held.get_future().get());

  EXPECT_FALSE(AppendRecord(Line(2), error));
  EXPECT_EQ(error, "another program holds its lock");
  over.set_value();
  other_copy.join();
  EXPECT_EQ(Contents(path), kHeader + Line(1));

  ASSERT_TRUE(AppendRecord(Line(2), error)) << error;
  EXPECT_EQ(Contents(path), kHeader + Line(1) + Line(2));
}

TEST_F(AppDataFolder, AFolderThatCannotBeMadeFailsTheWriteWithItsReason) {
  std::ofstream(root / "kr29-flasher") << "a file where the folder should be";
  std::string error;
  EXPECT_FALSE(AppendRecord(Line(1), error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kr29::testing
