#include "device/tracing_hid_backend.h"

#include <gtest/gtest.h>

#include <sstream>

#include "device/hid_device.h"
#include "sim/backend/simulated_hid_backend.h"
#include "sim/instrument/simulated_instrument.h"
#include "status/status_poll.h"
#include "tests/support/fake_view.h"
#include "tests/support/sim_program/sim_program.h"

namespace kr29::testing {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// What the program sends and reads, as the instrument itself recorded it, with the times
// counted from `start_us`.
std::vector<std::string> InstrumentsOwnTrace(const SimulatedInstrument& instrument,
                                             std::int64_t start_us) {
  std::vector<std::string> lines;
  for (TransferRecord record : instrument.Trace()) {
    record.TimeMicroseconds -= start_us;
    lines.push_back(TraceLine(record));
  }
  return lines;
}

TEST(TracingHidBackendTest, WritesEveryTransferAsTheInstrumentSawIt) {
  VirtualClock clock;
  clock.Advance(1'234'000);  // the trace counts from its own start
  FakeView view(clock);
  SimulatedInstrument instrument(clock);
  SimulatedHidBackend system;
  system.PlugInstrument(instrument);
  std::ostringstream out;
  TracingHidBackend traced(system, clock, out);
  HidDevice device(traced, traced.ListDevices().front());
  ProgramState S;
  HoldOnFakeView(S, view, clock, device);

  // A poll tick, then one with failing reads: ok false, the buffer as handed back.
  Timer1Timer(S);
  instrument.FailNextReads(2);
  instrument.FailNextSends(1);
  Timer1Timer(S);

  const auto expected = InstrumentsOwnTrace(instrument, 1'234'000);
  ASSERT_GT(expected.size(), 10u);
  EXPECT_NE(out.str().find("\"ok\":false"), std::string::npos);
  EXPECT_EQ(Lines(out.str()), expected);
}

}  // namespace
}  // namespace kr29::testing
