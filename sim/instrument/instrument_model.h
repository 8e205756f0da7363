#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "image/firmware_image.h"
#include "state/program_state.h"

namespace kr29 {

// What the instrument does with one command report, apart from any transport: its byte
// memory, its flash and its fixed properties. Not thread-safe; the simulator guards it.
class InstrumentModel {
 public:
  // What the status byte of a finished command carries.
  enum class StatusStyle { Zero, One, CommandCode };

  static constexpr std::uint32_t kFlashStart = 0x6000;
  static constexpr std::uint32_t kFlashEnd = 0x20000;
  static constexpr std::uint32_t kEraseUnit = 0x800;
  static constexpr std::size_t kBlockSize = 16;
  static constexpr std::size_t kBlockCount = (kFlashEnd - kFlashStart) / kBlockSize;

  InstrumentModel();

  // Carries out a command and returns the reply the instrument then holds for reading.
  Report Execute(const Report& command);

  // The serial number of the k-th (1 to 255) of several instruments simulated side by side:
  // one of its own for each, the same in every run.
  static std::array<std::uint8_t, 12> NumberedSerial(int k) {
    return {0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB,
            0xED, 0x0F, 0x10, 0x32, 0x54, static_cast<std::uint8_t>(k)};
  }
  // Block index of a write-block command's address, or -1 outside the flash range.
  static int BlockIndex(const Report& command);
  // The little-endian checksum a block write answers with in R1 and R2.
  static std::uint16_t BlockSum(const Report& command);

  StatusStyle Style = StatusStyle::Zero;
  std::uint16_t Battery = 0x0EC0;  // about 3.99 V
  std::uint8_t OptionBits = 0xE0;  // write bits set
  std::array<std::uint8_t, 12> SerialNumber{0x21, 0x43, 0x65, 0x87, 0xA9, 0xCB,
                                            0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
  std::string Version = "F1.10";  // reported until an update completes
  // Reported once one has: the version of the image the program writes (ASCII).
  std::string UpdatedVersion{ImageVersion.begin(), ImageVersion.end()};
  bool EraseFails = false;
  // Set once the state cell got 1 after a complete write; cleared by an erase.
  bool Updated() const { return updated_; }

  std::vector<std::uint8_t> Memory;  // 64 KiB, one byte per 16-bit address
  std::vector<std::uint8_t> Flash;   // kFlashStart..kFlashEnd
  // Blocks written since the last erase; the state cell turning 1 after all of them
  // completes an update.
  std::size_t BlocksWrittenSinceErase() const { return blocks_written_; }

 private:
  void Erase(const Report& command, Report& reply);
  void WriteBlock(const Report& command, Report& reply);
  void ReadMemory(const Report& command, Report& reply) const;
  void WriteMemory(const Report& command, Report& reply);
  std::uint8_t FinishedStatus(std::uint8_t command) const;

  std::vector<bool> written_;
  std::size_t blocks_written_ = 0;
  bool updated_ = false;
};

}  // namespace kr29
