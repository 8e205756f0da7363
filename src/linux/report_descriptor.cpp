/*
 * Walks the descriptor once, item by item, to find the largest feature report. Size, count and ID
 * items only update the current globals; a feature item then adds size times count to the total of
 * its report ID, so the order of items matters. A truncated item or an unmatched pop makes the
 * whole result empty.
 */
#include "linux/report_descriptor.h"

#include <algorithm>
#include <map>
#include <vector>

namespace kr29 {

namespace {

struct Globals {
  std::uint32_t report_size = 0;   // bits per field
  std::uint32_t report_count = 0;  // fields
  std::uint32_t report_id = 0;
};

// Item tags with their type bits (bits 2..7 of the prefix byte).
constexpr std::uint8_t kFeature = 0xB0;
constexpr std::uint8_t kReportSize = 0x74;
constexpr std::uint8_t kReportId = 0x84;
constexpr std::uint8_t kReportCount = 0x94;
constexpr std::uint8_t kPush = 0xA4;
constexpr std::uint8_t kPop = 0xB4;
constexpr std::uint8_t kLongItem = 0xFE;

}  // namespace

std::optional<int> LongestFeatureReport(std::span<const std::uint8_t> descriptor) {
  Globals globals;
  std::vector<Globals> stack;
  // Fields of one report may be spread over several items, so bits are summed per ID before
  // rounding up to bytes.
  std::map<std::uint32_t, std::uint64_t> feature_bits;  // per report ID
  std::size_t at = 0;
  while (at < descriptor.size()) {
    const std::uint8_t prefix = descriptor[at];
    if (prefix == kLongItem) {
      if (at + 1 >= descriptor.size()) {
        return std::nullopt;
      }
      // Prefix, length and tag bytes precede the data; a jump past the end is caught after the
      // loop.
      at += 3 + descriptor[at + 1];
      continue;
    }
    static constexpr std::size_t kDataSizes[] = {0, 1, 2, 4};
    const std::size_t size = kDataSizes[prefix & 0x03];
    if (at + 1 + size > descriptor.size()) {
      return std::nullopt;
    }
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < size; ++i) {
      value |= static_cast<std::uint32_t>(descriptor[at + 1 + i]) << (8 * i);
    }
    switch (prefix & 0xFC) {
      case kFeature:
        // With size 8 and count 64 this adds 512 bits: 64 bytes, returned as 65.
        feature_bits[globals.report_id] +=
            static_cast<std::uint64_t>(globals.report_size) * globals.report_count;
        break;
      case kReportSize:
        globals.report_size = value;
        break;
      case kReportId:
        globals.report_id = value;
        break;
      case kReportCount:
        globals.report_count = value;
        break;
      case kPush:
        stack.push_back(globals);
        break;
      case kPop:
        if (stack.empty()) {
          return std::nullopt;
        }
        globals = stack.back();
        stack.pop_back();
        break;
      default:
        break;
    }
    at += 1 + size;
  }
  if (at != descriptor.size() || feature_bits.empty()) {
    return std::nullopt;
  }
  std::uint64_t longest = 0;
  for (const auto& [id, bits] : feature_bits) {
    longest = std::max(longest, (bits + 7) / 8);
  }
  // The cap at 65535 keeps the huge sums a descriptor can declare within int.
  return static_cast<int>(std::min<std::uint64_t>(longest + 1, 0xFFFF));
}

}  // namespace kr29
