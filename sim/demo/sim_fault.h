#pragma once

#include <optional>
#include <string>

namespace kr29 {

// A fault of one of the bench demo's simulated instruments, as "K:FAULT@BLOCK" gives it: K the
// instrument on port sim-K, BLOCK a block's index from 0 (at 0x6000) or "last".
struct SimFault {
  enum class Kind {
    Unplug,       // unplugged at the send of the block, then plugged into a new port
    Checksum,     // the reply to the block has a wrong checksum
    InputReport,  // the instrument sends an input report once the block is in
    EraseFails,   // "K:erase": every erase fails; it takes no block
  };
  int Instrument = 0;
  Kind What = Kind::Unplug;
  int Block = -1;
};

// Nothing, with `error` set, for a text that is not a fault of one of `instruments`.
std::optional<SimFault> ParseSimFault(const std::string& text, int instruments, std::string& error);

}  // namespace kr29
