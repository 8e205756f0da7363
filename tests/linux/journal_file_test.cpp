#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/platform.h"
#include "tests/support/journal_file_checks.h"

namespace kr29::testing {
namespace {

namespace fs = std::filesystem;
using namespace journal_file;

// A state folder of the test's own: XDG_STATE_HOME points into a fresh temporary folder.
struct StateFolder : ::testing::Test {
  StateFolder() {
    char pattern[] = "/tmp/kr29-journal-test-XXXXXX";
    root = mkdtemp(pattern);
    setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    path = root + "/state/kr29-flasher/journal.csv";
  }
  ~StateFolder() override {
    unsetenv("XDG_STATE_HOME");
    fs::remove_all(root);
  }
  std::string root;
  fs::path path;
};

TEST_F(StateFolder, TheFirstRecordCreatesThePrivateFolderAndTheHeader) {
  FirstRecordsCreateTheJournal(path);
  EXPECT_EQ(fs::status(path.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(StateFolder, ARecordAfterATornLineStartsALineOfItsOwn) {
  ARecordAfterATornLineStartsALineOfItsOwn(path);
}

TEST_F(StateFolder, TwoCopiesWritingAtOnceLoseNoLineAndWriteOneHeader) {
  TwoWritersAtOnceLoseNoLine(path, 300, [](const std::function<bool(int)>& write) {
    pid_t copies[2];
    for (int i = 0; i < 2; ++i) {
      copies[i] = fork();
      if (copies[i] == 0) {
        _exit(write(i + 1) ? 0 : 1);
      }
    }
    for (const pid_t copy : copies) {
      int status = 0;
      ASSERT_EQ(waitpid(copy, &status, 0), copy);
      EXPECT_EQ(status, 0);
    }
  });
}

TEST_F(StateFolder, AFolderThatCannotBeMadeFailsTheWriteWithItsReason) {
  std::ofstream(root + "/state") << "a file where the folder should be";
  const auto journal = OpenUserJournal(FlasherJournalName);
  std::string error;
  EXPECT_FALSE(journal->Append(kHeader, Line(1), error));
  EXPECT_EQ(error, "Not a directory");
  EXPECT_EQ(journal->ReadAll(), std::nullopt);
}

TEST_F(StateFolder, WithoutAnAbsoluteXdgStateHomeItIsInTheHomeFolder) {
  const char* home = std::getenv("HOME");
  const std::string saved = home != nullptr ? home : "";
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(OpenUserJournal(DemoJournalName)->Location(),
            root + "/.local/state/kr29-flasher/demo-journal.csv");
  setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace kr29::testing
