// What a fault-free update puts on the wire stays exactly what it is: the whole trace of
// the press, every block and the completion, reduced to a digest kept beside the tests
// (KR29_WRITE_GOLDEN=1 rewrites it after an intended change).

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/transfer_trace.h"
#include "tests/integrity/integrity_program.h"

namespace kr29::testing {
namespace {

// FNV-1a over the trace's JSON lines: any changed byte, time or transfer shows.
std::string Digest(const std::vector<TransferRecord>& trace) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (const TransferRecord& record : trace) {
    for (const char c : TraceLine(record) + "\n") {
      hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    }
  }
  std::ostringstream out;
  out << trace.size() << " transfers, fnv1a64 " << std::hex << hash;
  return out.str();
}

TEST(FaultFreeUpdate, PutsExactlyTheSameBytesOnTheWire) {
  IntegrityProgram p;
  SimulatedInstrument& instrument = p.Attach();
  ASSERT_TRUE(p.RunUntil([&p] { return p.View.UpdateEnabled; }, 2'000'000));
  instrument.ClearTrace();
  p.View.ClickUpdate();
  p.RunUntilIdle();
  ASSERT_EQ(p.Successes(), 1);

  const std::string path = KR29_INTEGRITY_GOLDEN_DIR "/fault_free_update.digest";
  const std::string digest = Digest(instrument.Trace());
  const char* write = std::getenv("KR29_WRITE_GOLDEN");
  if (write != nullptr && std::string(write) == "1") {
    std::ofstream(path, std::ios::trunc) << digest << '\n';
  }
  std::ifstream in(path);
  std::string expected;
  ASSERT_TRUE(std::getline(in, expected)) << "no digest at " << path;
  EXPECT_EQ(digest, expected);
}

}  // namespace
}  // namespace kr29::testing
