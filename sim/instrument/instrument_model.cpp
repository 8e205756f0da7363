/*
 * Simulates the instrument's side of the protocol on byte arrays: Execute() takes one command
 * report, lets the code's handler change Memory, Flash or the reply, and stamps the status last.
 * An update is tracked across commands: Erase() unmarks blocks, WriteBlock() marks them in
 * written_ and counts them in blocks_written_, and a final WriteMemory() to FirmwareStateCell
 * switches the reported version. written_ and blocks_written_ must change together.
 */
#include "sim/instrument/instrument_model.h"

#include <algorithm>

#include "device/commands.h"

namespace kr29 {

namespace {

constexpr std::uint8_t kMemorySpace = 0x0A;

// Big-endian over three bytes: P1 = 0x01, P2 = 0x20, P3 = 0x00 gives 0x012000.
std::uint32_t BlockAddress(const Report& command) {
  return (std::uint32_t{command[kP1]} << 16) | (std::uint32_t{command[kP2]} << 8) | command[kP3];
}

std::uint16_t MemoryAddress(const Report& command) {
  return static_cast<std::uint16_t>((command[kP2] << 8) | command[kP3]);
}

void EchoData(const Report& command, Report& reply) {
  std::copy_n(command.begin() + kD0, InstrumentModel::kBlockSize, reply.begin() + kD0);
}

}  // namespace

InstrumentModel::InstrumentModel()
    : Memory(0x10000, 0), Flash(kFlashEnd - kFlashStart, 0xFF), written_(kBlockCount, false) {
  Memory[FirmwareStateCell] = 1;
}

int InstrumentModel::BlockIndex(const Report& command) {
  std::uint32_t address = BlockAddress(command);
  // -1 means the block is not wholly inside the flash or not aligned to kBlockSize; callers must
  // check before indexing.
  if (address < kFlashStart || address + kBlockSize > kFlashEnd || address % kBlockSize != 0) {
    return -1;
  }
  return static_cast<int>((address - kFlashStart) / kBlockSize);
}

// Starts at P1, so the parameters are summed along with the data; the sum wraps at 16 bits.
std::uint16_t InstrumentModel::BlockSum(const Report& command) {
  std::uint16_t sum = 0;
  for (std::size_t i = kP1; i < kD0 + kBlockSize; ++i) {
    sum = static_cast<std::uint16_t>(sum + command[i]);
  }
  return sum;
}

std::uint8_t InstrumentModel::FinishedStatus(std::uint8_t command) const {
  switch (Style) {
    case StatusStyle::Zero:
      return 0;
    case StatusStyle::One:
      return 1;
    case StatusStyle::CommandCode:
      return command;
  }
  return 0;
}

Report InstrumentModel::Execute(const Report& command) {
  Report reply{};
  const std::uint8_t code = command[kCommandByte];
  switch (code) {
    case CmdReadSerialNumber:
      std::copy(SerialNumber.begin(), SerialNumber.end(), reply.begin() + 1);
      break;
    case CmdReadOptionBits:
      reply[kR4] = OptionBits;
      break;
    case CmdEraseFlash:
      Erase(command, reply);
      break;
    case CmdReadBattery:
      reply[kR1] = static_cast<std::uint8_t>(Battery >> 8);
      reply[kR2] = static_cast<std::uint8_t>(Battery & 0xFF);
      break;
    case CmdWriteMemory:
      WriteMemory(command, reply);
      break;
    case CmdWriteBlock:
      WriteBlock(command, reply);
      break;
    case CmdReadMemory:
      ReadMemory(command, reply);
      break;
    case CmdReadVersion: {
      const std::string& version = updated_ ? UpdatedVersion : Version;
      // At most 5 characters are sent; a shorter version leaves zeros after it.
      std::copy_n(version.begin(), std::min<std::size_t>(version.size(), 5), reply.begin() + 1);
      break;
    }
    default:  // CmdWriteNumber and anything unknown: acknowledged, no result
      break;
  }
  reply[kStatusByte] = FinishedStatus(code);
  return reply;
}

void InstrumentModel::Erase(const Report& command, Report& reply) {
  // P1 is the first erase unit and P2 their number: 2 and 3 cover units 2 to 4. A count of 0 makes
  // begin equal end and is refused.
  const std::uint32_t begin = command[kP1] * kEraseUnit;
  const std::uint32_t end = (command[kP1] + command[kP2]) * kEraseUnit;
  if (EraseFails || begin < kFlashStart || end > kFlashEnd || begin >= end) {
    return;  // R1 = R2 = 0: not erased
  }
  std::fill(Flash.begin() + (begin - kFlashStart), Flash.begin() + (end - kFlashStart), 0xFF);
  for (std::uint32_t block = (begin - kFlashStart) / kBlockSize;
       block < (end - kFlashStart) / kBlockSize; ++block) {
    // Takes only marked blocks off the count, so erasing the same range twice does not lower it
    // twice.
    if (written_[block]) {
      written_[block] = false;
      --blocks_written_;
    }
  }
  updated_ = false;
  reply[kR1] = 0xFF;
  reply[kR2] = 0xFF;
}

void InstrumentModel::WriteBlock(const Report& command, Report& reply) {
  EchoData(command, reply);
  const int block = BlockIndex(command);
  if (block >= 0) {
    // Programming flash can only clear bits; an unerased block keeps its zeros.
    auto target = Flash.begin() + static_cast<std::ptrdiff_t>(block) * kBlockSize;
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      // 0xF0 in the flash written with 0x3C becomes 0x30.
      target[i] &= command[kD0 + i];
    }
    if (!written_[block]) {
      written_[block] = true;
      ++blocks_written_;
    }
  }
  // Computed from the command, also for a refused address, and sent low byte first, unlike the
  // battery reading: 0x1234 goes out as 0x34, 0x12.
  const std::uint16_t sum = BlockSum(command);
  reply[kR1] = static_cast<std::uint8_t>(sum & 0xFF);
  reply[kR2] = static_cast<std::uint8_t>(sum >> 8);
}

void InstrumentModel::ReadMemory(const Report& command, Report& reply) const {
  if (command[kP1] != kMemorySpace) {
    return;
  }
  // Results longer than R1..R4 continue into the following bytes.
  const std::size_t count = std::min<std::size_t>(command[kP4], kCommandByte - 1);
  for (std::size_t i = 0; i < count; ++i) {
    // The address wraps at 16 bits, so 0xFFFF is followed by 0 and the index stays inside the
    // 0x10000 cells.
    reply[1 + i] = Memory[static_cast<std::uint16_t>(MemoryAddress(command) + i)];
  }
}

void InstrumentModel::WriteMemory(const Report& command, Report& reply) {
  EchoData(command, reply);
  if (command[kP1] != kMemorySpace) {
    return;
  }
  const std::size_t count = std::min<std::size_t>(command[kP4], kBlockSize);
  for (std::size_t i = 0; i < count; ++i) {
    const auto address = static_cast<std::uint16_t>(MemoryAddress(command) + i);
    Memory[address] = command[kD0 + i];
    // Only a 1 written after all kBlockCount blocks counts; written earlier, it has to be sent
    // again once the last block is in.
    if (address == FirmwareStateCell && command[kD0 + i] == 1 && blocks_written_ == kBlockCount) {
      updated_ = true;
    }
  }
}

}  // namespace kr29
