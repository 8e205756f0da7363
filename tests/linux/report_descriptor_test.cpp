/*
 * Feeds short HID report descriptors to LongestFeatureReport and compares the length of the
 * longest feature report it finds. Each table entry becomes a test of its own, named after the
 * entry.
 */
#include "linux/report_descriptor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kr29::testing {
namespace {

// An empty longest means that no length can be given: the descriptor has no feature report or is
// malformed.
struct DescriptorCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::optional<int> longest;
};

class LongestFeature : public ::testing::TestWithParam<DescriptorCase> {};

TEST_P(LongestFeature, CountsTheFeatureFieldsOfEachReport) {
  EXPECT_EQ(LongestFeatureReport(GetParam().bytes), GetParam().longest);
}

// Expected lengths include one byte for the report ID, even where the descriptor uses no IDs: 24
// data bytes give 25. Fields smaller than a byte are rounded up first, so the three-bit case gives
// one data byte plus the ID, 2. An error after a valid feature field, as in PopWithoutPush, still
// discards the whole result.
INSTANTIATE_TEST_SUITE_P(
    Descriptor, LongestFeature,
    ::testing::Values(
        // Vendor collection with 24 data bytes and no report IDs, as the instrument has.
        DescriptorCase{"TwentyFourBytesNoIds",
                       {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF,
                        0x00, 0x75, 0x08, 0x95, 0x18, 0x09, 0x01, 0xB1, 0x02, 0xC0},
                       25},
        DescriptorCase{"LongestOfSeveralIdsInputIgnored",
                       {0x85, 0x01, 0x75, 0x08, 0x95, 0x03, 0xB1, 0x02, 0x95, 0x20, 0x81, 0x02,
                        0x85, 0x02, 0x95, 0x07, 0xB1, 0x02},
                       8},
        DescriptorCase{"PushPopRestoresTheCount",
                       {0x75, 0x08, 0x95, 0x04, 0xA4, 0x95, 0x10, 0xB1, 0x02, 0xB4, 0xB1, 0x02},
                       21},
        DescriptorCase{"BitsRoundUpToBytes", {0x75, 0x01, 0x95, 0x03, 0xB1, 0x02}, 2},
        DescriptorCase{"LongItemSkipped",
                       {0xFE, 0x02, 0x00, 0xAA, 0xBB, 0x75, 0x08, 0x95, 0x02, 0xB1, 0x02},
                       3},
        DescriptorCase{"NoFeatureReport", {0x75, 0x08, 0x95, 0x08, 0x81, 0x02}, std::nullopt},
        DescriptorCase{"TruncatedItem", {0x75, 0x08, 0x96, 0x01}, std::nullopt},
        DescriptorCase{"PopWithoutPush", {0x75, 0x08, 0x95, 0x01, 0xB1, 0x02, 0xB4}, std::nullopt},
        DescriptorCase{"Empty", {}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kr29::testing
