/*
 * Turns one fault text such as "2:checksum@last" into a SimFault. The text is cut at the first
 * colon and the first '@'; the pieces are checked against the instrument count, the known fault
 * names and the block range, and any mismatch gives nothing.
 */
#include "sim/demo/sim_fault.h"

#include <charconv>
#include <utility>

#include "image/firmware_image.h"

namespace kr29 {

namespace {

constexpr int kLastBlock = static_cast<int>(kFirmwareImageSize / 16) - 1;

// The whole text must be the number: an empty text, trailing characters, an overflow or a value
// outside least to most gives nothing.
std::optional<int> Number(const std::string& text, int least, int most) {
  int value = 0;
  const auto [end, failed] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failed != std::errc() || end != text.data() + text.size() || value < least || value > most) {
    return std::nullopt;
  }
  return value;
}

std::optional<SimFault::Kind> KindNamed(const std::string& name) {
  const std::pair<const char*, SimFault::Kind> kinds[] = {
      {"unplug", SimFault::Kind::Unplug},
      {"checksum", SimFault::Kind::Checksum},
      {"input", SimFault::Kind::InputReport},
      {"erase", SimFault::Kind::EraseFails},
  };
  for (const auto& [known, kind] : kinds) {
    if (name == known) {
      return kind;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<SimFault> ParseSimFault(const std::string& text, int instruments,
                                      std::string& error) {
  // Set up front so that every early return leaves it in place; only success clears it.
  error = "--sim-fault " + text +
          ": K:unplug@BLOCK, K:checksum@BLOCK, K:input@BLOCK or K:erase, K from 1 to " +
          std::to_string(instruments) + ", BLOCK from 0 to " + std::to_string(kLastBlock) +
          " or last";
  const std::size_t colon = text.find(':');
  const std::size_t at = text.find('@');
  if (colon == std::string::npos) {
    return std::nullopt;
  }
  SimFault fault;
  const auto instrument = Number(text.substr(0, colon), 1, instruments);
  // Without an '@' the name runs to the end of the text. In "2:checksum@last" the colon is at 1
  // and the '@' at 10, so 8 characters are taken. An '@' before the colon ends up in the
  // instrument's number, which then fails to parse.
  const auto kind =
      KindNamed(text.substr(colon + 1, at == std::string::npos ? at : at - colon - 1));
  if (!instrument || !kind) {
    return std::nullopt;
  }
  fault.Instrument = *instrument;
  fault.What = *kind;
  // The erase comes before any block.
  if ((fault.What == SimFault::Kind::EraseFails) != (at == std::string::npos)) {
    // Both "1:erase@5" and "1:unplug" end here.
    return std::nullopt;
  }
  if (at != std::string::npos) {
    const std::string block = text.substr(at + 1);
    const auto index = block == "last" ? kLastBlock : Number(block, 0, kLastBlock);
    if (!index) {
      return std::nullopt;
    }
    fault.Block = *index;
  }
  error.clear();
  return fault;
}

}  // namespace kr29
