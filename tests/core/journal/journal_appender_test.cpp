/*
 * Runs a JournalAppender against an in-memory file and compares the exact text it leaves. The
 * fixture hands over the header with every line, so the appender decides from the file's contents
 * whether the header goes in. Between calls the tests change the fake's text, lock and write
 * permission directly.
 */
#include "journal/journal_appender.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_journal_file.h"

namespace kr29::testing {
namespace {

const std::string kHeader = "head\n";

struct Appending : ::testing::Test {
  bool Append(const std::string& line) { return appender.Append(kHeader, line, error); }
  FakeJournalFile file;
  JournalAppender appender{file};
  std::string error;
};

TEST_F(Appending, ANewJournalStartsWithItsHeaderAndATornLineIsNotGluedOnto) {
  ASSERT_TRUE(Append("one\n")) << error;
  EXPECT_EQ(file.Text, "head\none\n");

  // The fragment has no newline, so the next append must supply one first, or "three" would end up
  // inside the broken line.
  file.Text += "two, cut sh";  // a crash mid-line
  ASSERT_TRUE(Append("three\n")) << error;
  EXPECT_EQ(file.Text, "head\none\ntwo, cut sh\nthree\n");
}

// Another writer's lock costs the line a short wait, never the update a long one.
TEST_F(Appending, ALockHeldByAnotherWriterDropsTheLineAfterAShortWait) {
  file.Text = kHeader;
  file.LockHeld = true;
  EXPECT_FALSE(Append("one\n"));
  EXPECT_EQ(error, "another program holds its lock");
  EXPECT_EQ(file.Text, kHeader);
  EXPECT_GT(file.LockWaitedMilliseconds, 0);
  EXPECT_LE(file.LockWaitedMilliseconds, JournalAppender::LockWaitMilliseconds);

  file.LockHeld = false;
  ASSERT_TRUE(Append("two\n")) << error;
  EXPECT_EQ(file.Text, "head\ntwo\n");
}

TEST_F(Appending, AJournalThatCannotBeWrittenSaysWhyBeforeAndAtTheLine) {
  EXPECT_EQ(appender.Problem(), "");
  file.Writable = false;
  EXPECT_EQ(appender.Problem(), "Permission denied");
  EXPECT_FALSE(Append("one\n"));
  EXPECT_EQ(error, "Permission denied");
  EXPECT_EQ(file.Text, "");
}

}  // namespace
}  // namespace kr29::testing
