#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/update_journal_file.h"
#include "journal/journal_format.h"

namespace kr29::testing {
namespace {

namespace fs = std::filesystem;

const std::string kHeader = "head\n";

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
  static std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static std::string Line(int i) { return "record " + std::to_string(i) + "\n"; }
  std::string root;
  std::string path;
};

TEST_F(StateFolder, TheFirstRecordCreatesThePrivateFolderAndTheHeader) {
  const auto journal = OpenUserJournal(FlasherJournalName);
  EXPECT_EQ(journal->Location(), path);
  EXPECT_EQ(journal->ReadAll(), std::optional<std::string>(""));  // none yet

  std::string error;
  ASSERT_TRUE(journal->Append(kHeader, Line(1), error)) << error;
  ASSERT_TRUE(journal->Append(kHeader, Line(2), error)) << error;

  EXPECT_EQ(Contents(path), kHeader + Line(1) + Line(2));
  EXPECT_EQ(journal->ReadAll(), Contents(path));
  EXPECT_EQ(fs::status(root + "/state/kr29-flasher").permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_EQ(fs::directory_iterator(root + "/state/kr29-flasher")->path(), path);  // nothing aside
}

TEST_F(StateFolder, ARecordAfterATornLineStartsALineOfItsOwn) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << kHeader << "record 1 cut sho";

  std::string error;
  ASSERT_TRUE(OpenUserJournal(FlasherJournalName)->Append(kHeader, Line(2), error)) << error;

  EXPECT_EQ(Contents(path), kHeader + "record 1 cut sho\n" + Line(2));
}

TEST_F(StateFolder, TwoCopiesWritingAtOnceLoseNoLineAndWriteOneHeader) {
  constexpr int kLines = 300;
  pid_t writers[2];
  for (pid_t& writer : writers) {
    writer = fork();
    if (writer == 0) {
      std::string error;
      const auto journal = OpenUserJournal(FlasherJournalName);
      bool all = true;
      for (int i = 0; i < kLines; ++i) {
        all = journal->Append(kHeader, "copy " + std::to_string(getpid()) + " " + Line(i), error) &&
              all;
      }
      _exit(all ? 0 : 1);
    }
  }
  for (const pid_t writer : writers) {
    int status = 0;
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    EXPECT_EQ(status, 0);
  }

  std::istringstream text(Contents(path));
  std::string line;
  std::getline(text, line);
  EXPECT_EQ(line + "\n", kHeader);
  int records = 0;
  while (std::getline(text, line)) {
    EXPECT_EQ(line.rfind("copy ", 0), 0u) << line;
    EXPECT_NE(line.find(" record "), std::string::npos) << line;
    ++records;
  }
  EXPECT_EQ(records, 2 * kLines);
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
