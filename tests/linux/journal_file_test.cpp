#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <thread>

#include "app/platform.h"
#include "tests/support/journal_file_checks.h"

namespace kr29::testing {
namespace {

namespace fs = std::filesystem;
using namespace journal_file;
using namespace std::chrono_literals;

// Runs `body` in a child process, killed when it takes longer than `bound`: what waits
// without end fails the test instead of hanging it. Whether `body` held; nothing when it was
// killed.
std::optional<bool> InChildWithin(const std::function<bool()>& body,
                                  std::chrono::seconds bound = 20s) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(body() ? 0 : 1);
  }
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(10ms);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A record refused with `reason`, and the journal not read.
bool Refused(const std::string& reason) {
  std::string error;
  const bool appended = AppendRecord(Line(1), error);
  const auto journal = OpenUserJournal(FlasherJournalName);
  const bool read = journal->ReadAll().has_value() || journal->Length().has_value();
  if (appended || error != reason || read) {
    std::cerr << "appended " << appended << ", error \"" << error << "\", read " << read << "\n";
    return false;
  }
  return true;
}

// A state folder of the test's own: XDG_STATE_HOME points into a fresh temporary folder.
struct StateFolder : ::testing::Test {
  StateFolder() {
    char pattern[] = "/tmp/kr29-journal-test-XXXXXX";
    // Only the root exists at this point; the state folder below it is left for the journal to
    // create.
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
        // _exit ends the child on the spot. A normal return would carry on with the test run in
        // the child and remove the folder that the other copy is still writing to.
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

TEST_F(StateFolder, TwoThreadsWritingAtOnceLoseNoLineAndWriteOneHeader) {
  TwoWritersAtOnceLoseNoLine(path, 300, InTwoThreads);
}

TEST_F(StateFolder, AFifoAtThePathIsRefusedUnopened) {
  fs::create_directories(path.parent_path());
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(InChildWithin([] { return Refused("it is not a regular file"); }), true);
}

TEST_F(StateFolder, ALinkAtThePathIsNotFollowed) {
  ALinkAtThePathIsNotFollowed(path, [](const fs::path& target, const fs::path& at) {
    return symlink(target.c_str(), at.c_str()) == 0;
  });
}

// Another program's lock on the journal costs the record a short wait at most, not the
// update a wait as long as the lock is held.
TEST_F(StateFolder, ALockHeldElsewhereDropsTheRecordAfterAShortWait) {
  std::string error;
  ASSERT_TRUE(AppendRecord(Line(1), error)) << error;
  const int held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  EXPECT_EQ(InChildWithin(
                [] {
                  std::string error;
                  const bool refused =
                      !AppendRecord(Line(2), error) && error == "another program holds its lock";
                  std::cerr << (refused ? "" : "not refused so: \"" + error + "\"\n");
                  return refused;
                },
                10s),
            true);
  EXPECT_EQ(Contents(path), kHeader + Line(1));

  close(held);
  ASSERT_TRUE(AppendRecord(Line(2), error)) << error;
  EXPECT_EQ(Contents(path), kHeader + Line(1) + Line(2));
}

// What another user owns is not this user's journal: a run as root with the user's home
// would otherwise leave the user's later records with nowhere to go. Read, but never written.
TEST_F(StateFolder, AJournalOrFolderOfAnotherUserIsNotWrittenAndNoFolderIsMadeInOne) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "giving a file to another user needs root";
  }
  constexpr uid_t kOther = 65534;
  const std::string state = root + "/state";
  const std::string folder = state + "/kr29-flasher";
  const struct {
    std::string given;  // to the other user
    std::string reason;
  } cases[] = {
      {path.string(), "it is not yours"},
      {folder, "the folder " + folder + " is not yours"},
      {state, "the folder " + state + " is not yours"},  // none made in it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    fs::remove_all(state);
    if (c.given != state) {
      fs::create_directories(folder);
      std::ofstream(path) << kHeader;
    } else {
      fs::create_directories(state);
    }
    ASSERT_EQ(chown(c.given.c_str(), kOther, kOther), 0);

    const auto journal = OpenUserJournal(FlasherJournalName);
    EXPECT_EQ(JournalAppender(*journal).Problem(), c.reason);
    std::string error;
    EXPECT_FALSE(AppendRecord(Line(1), error));
    EXPECT_EQ(error, c.reason);
    if (c.given != state) {
      EXPECT_EQ(Contents(path), kHeader);
      EXPECT_EQ(journal->ReadAll(), kHeader);
    } else {
      EXPECT_FALSE(fs::exists(folder));
    }
  }
}

TEST_F(StateFolder, AFolderAtThePathIsRefused) {
  AFolderAtThePathIsRefused(path);
}

TEST_F(StateFolder, AFolderThatCannotBeMadeFailsTheWriteWithItsReason) {
  std::ofstream(root + "/state") << "a file where the folder should be";
  std::string error;
  EXPECT_FALSE(AppendRecord(Line(1), error));
  EXPECT_EQ(error, "Not a directory");
  EXPECT_EQ(OpenUserJournal(FlasherJournalName)->ReadAll(), std::nullopt);
}

TEST_F(StateFolder, WithoutAnAbsoluteXdgStateHomeItIsInTheHomeFolder) {
  const char* home = std::getenv("HOME");
  // Copied, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = home != nullptr ? home : "";
  setenv("HOME", root.c_str(), 1);
  setenv("XDG_STATE_HOME", "relative/state", 1);
  EXPECT_EQ(OpenUserJournal(DemoJournalName)->Location(),
            root + "/.local/state/kr29-flasher/demo-journal.csv");
  setenv("HOME", saved.c_str(), 1);
}

}  // namespace
}  // namespace kr29::testing
