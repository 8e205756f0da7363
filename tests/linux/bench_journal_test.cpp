// The journal every bench slot writes at once, on this platform's file (a test of its own, so
// that ThreadSanitizer can watch it).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/slot_journal_checks.h"

namespace kr29::testing {
namespace {

TEST(BenchJournal, EightSlotsAppendingAtOnceLoseNothing) {
  char pattern[] = "/tmp/kr29-bench-journal-XXXXXX";
  const std::string root = mkdtemp(pattern);
  setenv("XDG_STATE_HOME", root.c_str(), 1);
  journal_file::EightSlotsAppendingAtOnceLoseNothing(root + "/kr29-flasher/journal.csv");
  unsetenv("XDG_STATE_HOME");
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kr29::testing
