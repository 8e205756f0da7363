/*
 * Compares the embedded firmware image with its build input, and the demo image with its
 * uniqueness rule and its generator script. ReadFile loads each file whole, and one that cannot be
 * opened comes back empty, so the size checks come before the bytes are used.
 */
#include "image/firmware_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace kr29;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FirmwareImage, HoldsTheBuildInputByteForByte) {
  const std::vector<std::uint8_t> file = ReadFile(KR29_EMBEDDED_IMAGE_FILE);
  // Must stay fatal: std::equal below reads as many bytes of FirmwareImage as the file holds.
  ASSERT_EQ(file.size(), kFirmwareImageSize);
  EXPECT_TRUE(std::equal(file.begin(), file.end(), FirmwareImage.begin()));
}

// Tests of the transfer compare a written flash with the demo image; that only proves
// placement if no two blocks of the image are alike.
TEST(DemoImage, EveryBlockDiffers) {
  const std::vector<std::uint8_t> demo = ReadFile(KR29_DEMO_IMAGE_FILE);
  ASSERT_EQ(demo.size(), kFirmwareImageSize);
  std::set<std::string> blocks;
  for (std::size_t offset = 0; offset < demo.size(); offset += 16) {
    blocks.emplace(demo.begin() + static_cast<long>(offset),
                   demo.begin() + static_cast<long>(offset + 16));
  }
  // 106496 bytes / 16 = 6656 blocks; the set drops duplicates, so two equal blocks would lower the
  // count.
  EXPECT_EQ(blocks.size(), 6656u);
}

TEST(DemoImage, IsWhatItsCommittedGeneratorWrites) {
  const std::string out = ::testing::TempDir() + "regenerated-demo.bin";
  const std::string command = std::string("python3 '") + KR29_DEMO_IMAGE_SCRIPT + "' '" + out + "'";
  if (std::system("python3 --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is not installed";
  }
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFile(out), ReadFile(KR29_DEMO_IMAGE_FILE));
}

}  // namespace
