/*
 * Feature reports arrive through a Connection and go to Send or Get, which run the test hook,
 * sleep the latency and then, under one mutex, either let an armed fault strike or let the model
 * work. Send leaves the model's answer in reply_ and Get hands out a copy of it, so a read returns
 * whatever the last accepted command left there. Each unplug raises generation_, and a handle or
 * write claim carrying an older number stops counting. Input reports travel separately, through a
 * growing list, a cursor per handle and a condition variable. Callbacks run after the mutex is
 * released, because they may call back into the instrument.
 */
#include "sim/instrument/simulated_instrument.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "device/commands.h"

namespace kr29 {

namespace {

constexpr std::uint8_t kBusyStatus = 2;

// Runs a copy, so that the callback may replace or clear itself.
void Notify(const std::function<void()>& callback) {
  if (auto call = callback) {
    call();
  }
}

// Only these commands use up a count armed by WrongEcho; a send of another command leaves it for
// later.
bool IsVerifiedCommand(std::uint8_t code) {
  return code == CmdWriteMemory || code == CmdWriteBlock;
}

}  // namespace

class SimulatedInstrument::Connection : public HidConnection {
 public:
  Connection(SimulatedInstrument& instrument, std::uint64_t generation, std::size_t input_cursor)
      : instrument_(instrument), generation_(generation), input_cursor_(input_cursor) {}

  int FeatureReportLength() override { return instrument_.DeclaredLength(); }

  int SendFeatureReport(std::span<const std::uint8_t, kReportSize> report) override {
    Report copy;
    std::copy(report.begin(), report.end(), copy.begin());
    return instrument_.Send(generation_, copy);
  }

  int GetFeatureReport(std::span<std::uint8_t, kReportSize> report) override {
    Report buffer;
    // The caller's bytes go in first because Get overwrites only what the reply covers. After a
    // 5-byte short reply, bytes 5 onward come back as the caller had them, and after a failed read
    // all of them do.
    std::copy(report.begin(), report.end(), buffer.begin());
    int result = instrument_.Get(generation_, buffer);
    std::copy(buffer.begin(), buffer.end(), report.begin());
    return result;
  }

  int ReadInputReport(std::span<std::uint8_t> buffer, int timeout_ms) override {
    return instrument_.ReadInput(generation_, input_cursor_, buffer, timeout_ms);
  }

 private:
  SimulatedInstrument& instrument_;
  const std::uint64_t generation_;
  std::size_t input_cursor_;
};

class SimulatedInstrument::WriteLock : public HidWriteLock {
 public:
  WriteLock(std::shared_ptr<WriteClaim> claim, std::uint64_t generation)
      : claim_(std::move(claim)), generation_(generation) {}
  ~WriteLock() override {
    std::lock_guard lock(claim_->mutex);
    // Releases only a claim of its own generation. If this one was taken in generation 1 and
    // another in generation 2 after a re-plug, destroying the older must leave the newer in force.
    // The shared pointer keeps the mutex alive even when the instrument is already destroyed.
    if (claim_->holder == generation_) {
      claim_->holder = 0;
    }
  }
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;

 private:
  std::shared_ptr<WriteClaim> claim_;
  const std::uint64_t generation_;
};

SimulatedInstrument::SimulatedInstrument(Clock& clock) : clock_(clock) {}

SimulatedInstrument::~SimulatedInstrument() = default;

std::unique_ptr<HidConnection> SimulatedInstrument::Connect() {
  std::lock_guard lock(mutex_);
  if (!plugged_in_) {
    return nullptr;
  }
  // The cursor starts at the end of the list, so a new handle skips reports queued before it
  // opened: with 3 queued, its first read waits for index 3.
  return std::make_unique<Connection>(*this, generation_, input_reports_.size());
}

std::unique_ptr<HidWriteLock> SimulatedInstrument::LockForWriting(WriteLockError& error) {
  std::lock_guard lock(mutex_);
  if (!plugged_in_) {
    error = WriteLockError::Failed;
    return nullptr;
  }
  // Taken after mutex_, which keeps generation_ steady meanwhile. The claim's destructor takes
  // this mutex alone, so the two cannot deadlock.
  std::lock_guard claim(write_claim_->mutex);
  // A claim taken before the last unplug belongs to a node that is gone.
  if (write_claim_->holder == generation_) {
    error = WriteLockError::HeldElsewhere;
    return nullptr;
  }
  write_claim_->holder = generation_;
  error = WriteLockError::None;
  return std::make_unique<WriteLock>(write_claim_, generation_);
}

void SimulatedInstrument::SetStatusStyle(StatusStyle style) {
  std::lock_guard lock(mutex_);
  model_.Style = style;
}

void SimulatedInstrument::SetFeatureReportLength(int length) {
  std::lock_guard lock(mutex_);
  feature_length_ = length;
}

void SimulatedInstrument::SetBattery(std::uint16_t raw) {
  std::lock_guard lock(mutex_);
  model_.Battery = raw;
}

void SimulatedInstrument::SetOptionBits(std::uint8_t bits) {
  std::lock_guard lock(mutex_);
  model_.OptionBits = bits;
}

void SimulatedInstrument::SetSerialNumber(const std::array<std::uint8_t, 12>& serial) {
  std::lock_guard lock(mutex_);
  model_.SerialNumber = serial;
}

void SimulatedInstrument::SetVersion(const std::string& version) {
  std::lock_guard lock(mutex_);
  model_.Version = version;
}

void SimulatedInstrument::SetMemory(std::uint16_t address, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  model_.Memory[address] = value;
}

void SimulatedInstrument::SetEraseFails(bool fails) {
  std::lock_guard lock(mutex_);
  model_.EraseFails = fails;
}

void SimulatedInstrument::SetFlash(const std::vector<std::uint8_t>& flash) {
  std::lock_guard lock(mutex_);
  model_.Flash.assign(flash.begin(), flash.end());
  // A shorter image is padded with 0xFF and a longer one cut, so the model keeps its 0x1A000
  // bytes. The count of written blocks and the update flag stay as they were.
  model_.Flash.resize(InstrumentModel::kFlashEnd - InstrumentModel::kFlashStart, 0xFF);
}

void SimulatedInstrument::SetLatency(int milliseconds) {
  std::lock_guard lock(mutex_);
  latency_ms_ = std::max(milliseconds, 0);
}

void SimulatedInstrument::FailNextSends(int count) {
  std::lock_guard lock(mutex_);
  // Replaces a count still pending instead of adding to it; zero or less disarms the fault. The
  // other counted faults work the same way.
  faults_.fail_sends = count;
}

void SimulatedInstrument::FailNextReads(int count) {
  std::lock_guard lock(mutex_);
  faults_.fail_reads = count;
}

void SimulatedInstrument::AnswerBusy(int count) {
  std::lock_guard lock(mutex_);
  faults_.busy = count;
}

void SimulatedInstrument::WrongEcho(int count) {
  std::lock_guard lock(mutex_);
  faults_.wrong_echo = count;
}

void SimulatedInstrument::WrongChecksumAtBlock(int index) {
  std::lock_guard lock(mutex_);
  faults_.wrong_checksum_block = index;
}

void SimulatedInstrument::ShortReply(int length) {
  std::lock_guard lock(mutex_);
  // The clamp keeps the later copy inside a Report. Zero is a real request, a read that returns 0
  // bytes, since -1 is what marks this fault as off.
  faults_.short_reply = std::clamp(length, 0, static_cast<int>(kReportSize));
}

void SimulatedInstrument::UnplugAtNextTransfer() {
  std::lock_guard lock(mutex_);
  faults_.unplug_next = true;
}

void SimulatedInstrument::UnplugAtBlock(int index) {
  std::lock_guard lock(mutex_);
  faults_.unplug_block = index;
}

void SimulatedInstrument::SetReplyByte(std::size_t byte, std::uint8_t value) {
  std::lock_guard lock(mutex_);
  // An index past the report is ignored. The change is made to the held reply itself, so repeated
  // reads see it until a command is accepted.
  if (byte < kReportSize) {
    reply_[byte] = value;
  }
}

void SimulatedInstrument::ClearFaults() {
  std::lock_guard lock(mutex_);
  // Resets what is armed, but not a reply that a fault has already altered.
  faults_ = Faults{};
}

void SimulatedInstrument::Unplug() {
  {
    std::lock_guard lock(mutex_);
    if (!plugged_in_) {
      // A second unplug in a row neither raises the generation nor calls OnUnplugged again.
      return;
    }
    UnplugLocked();
  }
  Notify(OnUnplugged);
}

void SimulatedInstrument::Replug() {
  {
    std::lock_guard lock(mutex_);
    if (plugged_in_) {
      return;
    }
    // The generation stays as the unplug left it. A handle opened in generation 1 stays dead,
    // while one opened from here on carries 2.
    plugged_in_ = true;
  }
  Notify(OnReplugged);
}

bool SimulatedInstrument::IsPluggedIn() const {
  std::lock_guard lock(mutex_);
  return plugged_in_;
}

void SimulatedInstrument::SendInputReport(const std::vector<std::uint8_t>& report) {
  {
    std::lock_guard lock(mutex_);
    // Reports are not removed once read, because every handle's cursor is an index into this list
    // and would point at the wrong entry if the front were dropped.
    input_reports_.push_back(report);
  }
  input_ready_.notify_all();
}

std::vector<std::uint8_t> SimulatedInstrument::Flash() const {
  std::lock_guard lock(mutex_);
  return model_.Flash;
}

std::uint8_t SimulatedInstrument::Memory(std::uint16_t address) const {
  std::lock_guard lock(mutex_);
  return model_.Memory[address];
}

bool SimulatedInstrument::UpdateCompleted() const {
  std::lock_guard lock(mutex_);
  return model_.Updated();
}

std::size_t SimulatedInstrument::BlocksWrittenSinceErase() const {
  std::lock_guard lock(mutex_);
  return model_.BlocksWrittenSinceErase();
}

std::vector<TransferRecord> SimulatedInstrument::Trace() const {
  std::lock_guard lock(mutex_);
  return trace_;
}

void SimulatedInstrument::ClearTrace() {
  std::lock_guard lock(mutex_);
  trace_.clear();
}

void SimulatedInstrument::KeepTraceInMemory(bool keep) {
  std::lock_guard lock(mutex_);
  keep_trace_ = keep;
  if (!keep) {
    trace_ = {};
  }
}

int SimulatedInstrument::DeclaredLength() const {
  std::lock_guard lock(mutex_);
  return feature_length_;
}

// Reads the latency under the lock but sleeps without it, so a reader thread and the setters can
// go on during the pause.
void SimulatedInstrument::Delay() {
  int latency;
  {
    std::lock_guard lock(mutex_);
    latency = latency_ms_;
  }
  if (latency > 0) {
    clock_.Sleep(latency);
  }
}

// Called with mutex_ held, as it touches the trace without locking.
void SimulatedInstrument::Record(TransferRecord::Op op, bool ok, const Report& bytes) {
  if (keep_trace_) {
    trace_.push_back({clock_.NowMicroseconds(), op, ok, bytes});
  }
}

void SimulatedInstrument::UnplugLocked() {
  plugged_in_ = false;
  // Raised here so that a later re-plug cannot revive old handles. The wake-up makes a waiting
  // ReadInput return -1 at once instead of sitting out its timeout. Memory, flash and reply_
  // survive the unplug.
  ++generation_;
  input_ready_.notify_all();
}

void SimulatedInstrument::AtStage(TransferStage stage, const Report& bytes, bool accepted) {
  if (auto call = OnTransfer) {
    call(stage, bytes, accepted);
  }
}

int SimulatedInstrument::Send(std::uint64_t generation, const Report& report) {
  AtStage(TransferStage::BeforeSend, report, false);
  Delay();
  bool unplugged_now = false;
  int result = -1;
  {
    std::lock_guard lock(mutex_);
    // Checked after the hook and the delay, so an unplug made in BeforeSend already fails this
    // transfer. A dead handle uses up no faults.
    const bool live = plugged_in_ && generation == generation_;
    // BlockIndex gives -1 outside the flash, the same value that means disarmed, so the test for 0
    // or more keeps the two from matching.
    const bool block_unplug = faults_.unplug_block >= 0 && report[kCommandByte] == CmdWriteBlock &&
                              InstrumentModel::BlockIndex(report) == faults_.unplug_block;
    if (live && (faults_.unplug_next || block_unplug)) {
      // One unplug uses up both kinds when both are armed. Left armed, the block fault would
      // strike again when the same block is sent after a re-plug.
      faults_.unplug_next = false;
      if (block_unplug) {
        faults_.unplug_block = -1;
      }
      UnplugLocked();
      unplugged_now = true;
    } else if (live && faults_.fail_sends > 0) {
      // The model never sees this report, and reply_ still holds the answer to the previous
      // command.
      --faults_.fail_sends;
    } else if (live) {
      reply_ = model_.Execute(report);
      const std::uint8_t code = report[kCommandByte];
      // The model has already carried out the command, so these faults spoil only the answer: the
      // data is stored although the reply disagrees.
      if (IsVerifiedCommand(code) && faults_.wrong_echo > 0) {
        --faults_.wrong_echo;
        reply_[kD0 + 15] ^= 0xFF;  // the last byte: a short comparison misses it
      }
      if (code == CmdWriteBlock && faults_.wrong_checksum_block >= 0 &&
          InstrumentModel::BlockIndex(report) == faults_.wrong_checksum_block) {
        faults_.wrong_checksum_block = -1;
        // Flipping one bit guarantees a mismatch whatever the sum is; 0x34 in R1 becomes 0x35.
        reply_[kR1] ^= 0x01;
      }
      result = static_cast<int>(kReportSize);
    }
    Record(TransferRecord::Op::Set, result == static_cast<int>(kReportSize), report);
  }
  if (unplugged_now) {
    Notify(OnUnplugged);
  }
  AtStage(TransferStage::AfterSend, report, result == static_cast<int>(kReportSize));
  return result;
}

int SimulatedInstrument::Get(std::uint64_t generation, Report& report) {
  AtStage(TransferStage::BeforeGet, report, false);
  Delay();
  bool unplugged_now = false;
  int result = -1;
  {
    std::lock_guard lock(mutex_);
    const bool live = plugged_in_ && generation == generation_;
    if (live && faults_.unplug_next) {
      faults_.unplug_next = false;
      UnplugLocked();
      unplugged_now = true;
    } else if (live && faults_.fail_reads > 0) {
      --faults_.fail_reads;
    } else if (live) {
      Report reply = reply_;
      if (faults_.busy > 0) {
        // Only the copy turns busy, so the true status survives in reply_. With a count of 2, the
        // third read returns the finished reply.
        --faults_.busy;
        reply[kStatusByte] = kBusyStatus;
      }
      // A device declaring a shorter report sends only that much; a longer one is cut
      // to the buffer but still claims its own length.
      int length = std::min(feature_length_, static_cast<int>(kReportSize));
      result = feature_length_;
      if (faults_.short_reply >= 0) {
        // Overrides the declared length for one read, both in the bytes copied and in the returned
        // count.
        length = faults_.short_reply;
        result = length;
        faults_.short_reply = -1;
      }
      // The declared length is not checked when it is set, so a negative one has to copy nothing
      // here.
      std::copy_n(reply.begin(), std::max(length, 0), report.begin());
    }
    // A read of 0 bytes counts as failed. After a failure the recorded bytes are those the caller
    // passed in.
    Record(TransferRecord::Op::Get, result > 0, report);
  }
  if (unplugged_now) {
    Notify(OnUnplugged);
  }
  AtStage(TransferStage::AfterGet, report, result > 0);
  return result;
}

// Returns the number of bytes copied, 0 when the time runs out, or -1 when the handle is dead. The
// wait releases mutex_, so feature transfers continue meanwhile.
int SimulatedInstrument::ReadInput(std::uint64_t generation, std::size_t& cursor,
                                   std::span<std::uint8_t> buffer, int timeout_ms) {
  std::unique_lock lock(mutex_);
  auto ready = [&] {
    return !plugged_in_ || generation != generation_ || cursor < input_reports_.size();
  };
  if (!input_ready_.wait_for(lock, std::chrono::milliseconds(std::max(timeout_ms, 0)), ready)) {
    return 0;
  }
  // Tested before the list, so reports still unread at an unplug are lost to this handle.
  if (!plugged_in_ || generation != generation_) {
    return -1;
  }
  // The cursor passes the whole report even if the buffer is smaller: 8 bytes read into a buffer
  // of 5 give 5, and the other 3 are not offered again.
  const std::vector<std::uint8_t>& report = input_reports_[cursor++];
  const std::size_t length = std::min(report.size(), buffer.size());
  std::copy_n(report.begin(), length, buffer.begin());
  return static_cast<int>(length);
}

}  // namespace kr29
