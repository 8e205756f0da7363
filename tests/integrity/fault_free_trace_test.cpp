// What a fault-free update puts on the wire stays exactly what it is: every transfer of the
// press, every block and the completion, in order, with its direction, outcome and bytes,
// reduced to a digest kept beside the tests (KR29_WRITE_GOLDEN=1 rewrites it after an
// intended change). Times are left out: the pace has tests of its own.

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

// FNV-1a over each transfer's direction, outcome and bytes: any changed byte shows.
std::string Digest(const std::vector<TransferRecord>& trace) {
  std::uint64_t hash = 0xcbf29ce484222325;
  auto add = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * 0x100000001b3; };
  for (const TransferRecord& record : trace) {
    add(record.Direction == TransferRecord::Op::Set ? 'S' : 'G');
    add(record.Ok ? 1 : 0);
    for (const std::uint8_t byte : record.Bytes) {
      add(byte);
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
