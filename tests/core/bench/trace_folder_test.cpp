// The bench's trace files: names that stay in their folder whatever the device calls its
// port, and a folder that is checked before anything is sent.
#include "bench/trace_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kr29::testing {
namespace {

TEST(TraceFolder, ANameNeverLeavesTheFolder) {
  const LocalTime time{2026, 12, 21, 22, 49, 51, 180};
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"1-4.2", "1-4.2-20261221T224951.trace"},
      {"sim-3", "sim-3-20261221T224951.trace"},
      {"Port_#0002.Hub_#0004", "Port_#0002.Hub_#0004-20261221T224951.trace"},
      {"../../etc/passwd", "______etc_passwd-20261221T224951.trace"},
      {"a..b", "a__b-20261221T224951.trace"},
      {".hidden", "_hidden-20261221T224951.trace"},
      {"C:\\Windows\\x", "C__Windows_x-20261221T224951.trace"},
      {"порт 1", "_________1-20261221T224951.trace"},
      {std::string(100, 'p'), std::string(64, 'p') + "-20261221T224951.trace"},
  };
  for (const auto& [port, name] : cases) {
    EXPECT_EQ(TraceFileName(port, time), name) << port;
  }
}

TEST(TraceFolder, OnlyAFolderThatTakesAFileWillDo) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(::testing::TempDir()) / "kr29_trace_folder_check";
  fs::remove_all(dir);
  EXPECT_EQ(TraceFolderProblem(dir.string()), "there is no such folder");
  fs::create_directories(dir);
  EXPECT_EQ(TraceFolderProblem(dir.string()), "");
  EXPECT_TRUE(fs::is_empty(dir));  // the probe is gone
  std::ofstream(dir / "file") << "x";
  EXPECT_EQ(TraceFolderProblem((dir / "file").string()), "it is not a folder");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace kr29::testing
