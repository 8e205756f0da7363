#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/transfer_trace.h"
#include "ports/clock.h"
#include "ports/hid_backend.h"
#include "sim/instrument/instrument_model.h"

namespace kr29 {

// The instrument behind a HID handle: answers the program's feature reports from an
// InstrumentModel, misbehaves on request and records every feature transfer.
//
// Threads: feature transfers come from one thread (the program's), while a reader thread
// may wait in ReadInputReport on a handle of its own; the state is guarded by one mutex.
// The instrument must outlive every handle it gave out.
class SimulatedInstrument {
 public:
  using StatusStyle = InstrumentModel::StatusStyle;

  explicit SimulatedInstrument(Clock& clock);
  ~SimulatedInstrument();
  SimulatedInstrument(const SimulatedInstrument&) = delete;
  SimulatedInstrument& operator=(const SimulatedInstrument&) = delete;

  // A new handle, or nullptr while unplugged. Handles opened before an unplug stay dead
  // after a re-plug, as a real device node does.
  std::unique_ptr<HidConnection> Connect();
  // The claim for one writer, shared by every program that has the instrument attached: one
  // claim at a time; nullptr with the reason when it cannot be had. A claim ends when it is
  // destroyed or the instrument is unplugged, as a lock on a device node that went away. A
  // claim may outlive the instrument.
  std::unique_ptr<HidWriteLock> LockForWriting(WriteLockError& error);

  // Properties.
  void SetStatusStyle(StatusStyle style);
  void SetFeatureReportLength(int length);  // declared length; 25 for the real instrument
  void SetBattery(std::uint16_t raw);
  void SetOptionBits(std::uint8_t bits);
  void SetSerialNumber(const std::array<std::uint8_t, 12>& serial);
  void SetVersion(const std::string& version);  // reported until an update completes
  void SetMemory(std::uint16_t address, std::uint8_t value);
  void SetEraseFails(bool fails);
  // The firmware it holds before an update (kFlashEnd - kFlashStart bytes).
  void SetFlash(const std::vector<std::uint8_t>& flash);
  // Each feature transfer first sleeps this long on the clock (on a test's virtual clock
  // the latency therefore shows among the recorded pauses).
  void SetLatency(int milliseconds);

  // Faults, each counted down by the transfers it hits.
  void FailNextSends(int count);
  void FailNextReads(int count);
  // The next `count` reads return the reply with status 2.
  void AnswerBusy(int count);
  // The next `count` replies to a verified command (63, 68) carry a wrong data echo.
  void WrongEcho(int count);
  // The reply to the next write of block `index` (from 0 at 0x6000) has a wrong checksum.
  void WrongChecksumAtBlock(int index);
  // The next successful read returns only the first `length` bytes.
  void ShortReply(int length);
  // The next transfer fails and the instrument is gone; likewise the send of block `index`.
  void UnplugAtNextTransfer();
  void UnplugAtBlock(int index);
  // The reply the instrument holds now carries `value` at `byte` until its next command
  // (a stale reply, a corrupted one, a status it should not send).
  void SetReplyByte(std::size_t byte, std::uint8_t value);
  // Drops every fault armed above that has not struck yet.
  void ClearFaults();

  // Plugging.
  void Unplug();
  void Replug();
  bool IsPluggedIn() const;
  // Called, without the lock held, whenever the instrument goes away, so that a backend
  // can run a device pass. It may run inside a transfer of the program: it must not free
  // the program's device object synchronously.
  std::function<void()> OnUnplugged;
  // Called, likewise, when a re-plug brings it back.
  std::function<void()> OnReplugged;

  // Where in a feature transfer OnTransfer runs. AfterSend sees `accepted` true exactly
  // when the instrument received the report and acted on it.
  enum class TransferStage { BeforeSend, AfterSend, BeforeGet, AfterGet };
  // Runs on the program's thread, without the lock held, around each feature transfer:
  // with the report sent, or with the buffer as handed back. Lets a test act at an exact
  // step of the protocol (unplug, plug something else, arm a fault).
  std::function<void(TransferStage stage, const Report& bytes, bool accepted)> OnTransfer;

  // Queues an input report for every handle open now.
  void SendInputReport(const std::vector<std::uint8_t>& report);

  // Inspection.
  std::vector<std::uint8_t> Flash() const;
  std::uint8_t Memory(std::uint16_t address) const;
  bool UpdateCompleted() const;
  std::size_t BlocksWrittenSinceErase() const;
  // Every transfer since the last ClearTrace(), while the trace is kept in memory.
  std::vector<TransferRecord> Trace() const;
  void ClearTrace();
  // On from the start, for the tests; a long-running user (the demo, the benchmarks)
  // turns it off, so that its memory stays bounded (a whole update is about 0.9 MB).
  void KeepTraceInMemory(bool keep);

 private:
  class Connection;
  class WriteLock;
  // Who holds the claim: the plug generation it was taken in, 0 for nobody.
  struct WriteClaim {
    std::mutex mutex;
    std::uint64_t holder = 0;
  };

  struct Faults {
    int fail_sends = 0;
    int fail_reads = 0;
    int busy = 0;
    int wrong_echo = 0;
    int wrong_checksum_block = -1;
    int short_reply = -1;
    bool unplug_next = false;
    int unplug_block = -1;
  };

  int Send(std::uint64_t generation, const Report& report);
  int Get(std::uint64_t generation, Report& report);
  int ReadInput(std::uint64_t generation, std::size_t& cursor, std::span<std::uint8_t> buffer,
                int timeout_ms);
  int DeclaredLength() const;
  void Record(TransferRecord::Op op, bool ok, const Report& bytes);
  // With the lock held; the caller runs OnUnplugged once it has let go of it.
  void UnplugLocked();
  void Delay();
  void AtStage(TransferStage stage, const Report& bytes, bool accepted);

  Clock& clock_;
  mutable std::mutex mutex_;
  std::condition_variable input_ready_;
  InstrumentModel model_;
  Faults faults_;
  bool plugged_in_ = true;
  std::uint64_t generation_ = 1;  // raised by every unplug
  std::shared_ptr<WriteClaim> write_claim_ = std::make_shared<WriteClaim>();
  int feature_length_ = static_cast<int>(kReportSize);
  int latency_ms_ = 0;
  Report reply_{};
  std::vector<std::vector<std::uint8_t>> input_reports_;
  bool keep_trace_ = true;
  std::vector<TransferRecord> trace_;
};

}  // namespace kr29
