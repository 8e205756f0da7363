#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kr29 {

// The flash range the image fills: the byte at offset i belongs at FirmwareFlashStart + i.
inline constexpr std::int32_t FirmwareFlashStart = 0x6000;
inline constexpr std::int32_t FirmwareFlashEnd = 0x20000;  // exclusive
inline constexpr std::size_t kFirmwareImageSize = 0x1A000;
static_assert(FirmwareFlashEnd - FirmwareFlashStart ==
              static_cast<std::int32_t>(kFirmwareImageSize));

// The firmware this program writes, fixed at build time and sent exactly as stored.
extern const std::array<std::uint8_t, kFirmwareImageSize> FirmwareImage;
// The firmware version the image carries, given to the build beside it (the program's
// Text). Display text only.
extern const std::u16string ImageVersion;
// The image file's SHA-256 in lower-case hex, computed where the image is embedded, so that
// a build can tell which firmware it carries.
extern const char FirmwareImageSha256[];
// Whether the image is the repository's demo image.
extern const bool FirmwareImageIsDemo;

}  // namespace kr29
