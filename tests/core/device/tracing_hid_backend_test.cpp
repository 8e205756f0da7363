#include "device/tracing_hid_backend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "device/hid_device.h"
#include "device/trace_file.h"
#include "sim/backend/simulated_hid_backend.h"
#include "sim/instrument/simulated_instrument.h"
#include "status/status_poll.h"
#include "tests/support/fake_view.h"
#include "tests/support/sim_program/sim_program.h"

namespace kr29::testing {
namespace {

// The file's bytes as they are on disk, line ends included.
std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// What the program sends and reads, as the instrument itself recorded it, with the times
// counted from `start_us`: one line each, ended by a bare newline.
std::string InstrumentsOwnTrace(const SimulatedInstrument& instrument, std::int64_t start_us) {
  std::string lines;
  for (TransferRecord record : instrument.Trace()) {
    record.TimeMicroseconds -= start_us;
    lines += TraceLine(record) + '\n';
  }
  return lines;
}

TEST(TracingHidBackendTest, WritesEveryTransferAsTheInstrumentSawItLineByLine) {
  VirtualClock clock;
  clock.Advance(1'234'000);  // the trace counts from its opening
  FakeView view(clock);
  SimulatedInstrument instrument(clock);
  SimulatedHidBackend system;
  system.PlugInstrument(instrument);
  const std::string path = ::testing::TempDir() + "kr29_tracing_backend.jsonl";
  TraceFile file;
  ASSERT_TRUE(file.Open(path, clock));
  TracingHidBackend traced(system, &file);
  HidDevice device(traced, traced.ListDevices().front());
  ProgramState S;
  HoldOnFakeView(S, view, clock, device);

  // A poll tick, then one with failing reads: ok false, the buffer as handed back.
  Timer1Timer(S);
  instrument.FailNextReads(2);
  instrument.FailNextSends(1);
  Timer1Timer(S);

  // Read while the file is still open: every line is on disk as soon as it happened, and
  // the bytes are the same on every system (no carriage returns).
  const std::string expected = InstrumentsOwnTrace(instrument, 1'234'000);
  ASSERT_GT(expected.size(), 10 * 80u);
  EXPECT_NE(expected.find("\"ok\":false"), std::string::npos);
  EXPECT_EQ(FileBytes(path), expected);
  std::remove(path.c_str());
}

TEST(TracingHidBackendTest, AFileThatCannotBeWrittenIsReported) {
  VirtualClock clock;
  TraceFile file;
  EXPECT_FALSE(file.Open(::testing::TempDir() + "no-such-folder/trace.jsonl", clock));
  EXPECT_FALSE(file.IsOpen());
}

}  // namespace
}  // namespace kr29::testing
