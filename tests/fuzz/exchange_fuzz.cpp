// Feeds the exchange arbitrary device behaviour (failed and odd-length transfers, any
// status, any reply bytes, wrong echoes, any declared report length, any verify flag)
// and aborts when an exchange leaves the bounds of its retry rules or reports a result
// that its transfers do not support.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/commands.h"
#include "device/exchange.h"
#include "device/hid_device.h"
#include "ports/hid_backend.h"
#include "tests/support/fake_view.h"
#include "tests/support/virtual_clock.h"

namespace kr29 {
namespace {

// The condition is evaluated exactly once in every build, unlike assert under NDEBUG; several
// checks below rely on that because they increment a counter inside it.
#define FUZZ_CHECK(condition)                                                            \
  do {                                                                                   \
    if (!(condition)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (false)

class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : data_(data) {}
  // Once the input is used up the device behaves: successful transfers, status 0.
  std::uint8_t Next(std::uint8_t when_exhausted = 0) {
    return position_ < data_.size() ? data_[position_++] : when_exhausted;
  }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

// For a send, ok means the whole report was counted as sent. For a read it means a positive count,
// so a short reply is ok too, and bytes is the caller's buffer after the call.
struct Transfer {
  bool is_send;
  bool ok;
  Report bytes;
};

class ScriptedConnection : public HidConnection {
 public:
  ScriptedConnection(Input& input, int declared_length, std::vector<Transfer>& transfers)
      : input_(input), declared_length_(declared_length), transfers_(transfers) {}

  int FeatureReportLength() override { return declared_length_; }

  int SendFeatureReport(std::span<const std::uint8_t, kReportSize> report) override {
    // 0: sent; 1: failed; otherwise a count, which is a failure unless it is the whole report.
    const std::uint8_t outcome = input_.Next();
    // Outcomes from 2 up give a count of 1 to 127: 9, for example, becomes 4.
    const int result = outcome == 0   ? static_cast<int>(kReportSize)
                       : outcome == 1 ? -1
                                      : outcome >> 1;
    Transfer transfer{true, result == static_cast<int>(kReportSize), {}};
    std::copy(report.begin(), report.end(), transfer.bytes.begin());
    // Kept even when the send fails, so a later reply can echo a report that never arrived.
    last_sent_ = transfer.bytes;
    transfers_.push_back(transfer);
    return result;
  }

  int GetFeatureReport(std::span<std::uint8_t, kReportSize> report) override {
    // Used-up input yields 1, which falls to the default case: a full, successful read.
    const std::uint8_t kind = input_.Next(1);
    int result = static_cast<int>(kReportSize);
    std::size_t filled = kReportSize;
    switch (kind % 4) {
      case 0:
        result = -1;
        filled = 0;
        break;
      case 2:  // short
        // May be 0, which delivers nothing and counts as a failed read.
        filled = input_.Next() % kReportSize;
        result = static_cast<int>(filled);
        break;
      case 3:  // a count the device claims, whatever it delivered
        // The signed cast allows negative counts: 200 becomes -56, and the clamp then delivers no
        // bytes. The clamp also keeps the copy below inside the report when the claim is too
        // large.
        result = static_cast<int>(static_cast<std::int8_t>(input_.Next(25)));
        filled = std::clamp(result, 0, static_cast<int>(kReportSize));
        break;
      default:
        break;
    }
    Report reply{};
    reply[kStatusByte] = input_.Next();
    const std::uint8_t flags = input_.Next();
    for (std::size_t i = 1; i <= 4; ++i) {
      reply[i] = input_.Next();
    }
    std::copy_n(last_sent_.begin() + kD0, 16, reply.begin() + kD0);
    if (flags & 1) {
      // XOR with a nonzero value always changes the byte, so the echo is sure to be wrong. Flags
      // of 7 spoil echo byte 3 (7 >> 1).
      reply[kD0 + (flags >> 1) % 16] ^= 0x5A;
    }
    std::copy_n(reply.begin(), filled, report.begin());
    Transfer transfer{false, result > 0, {}};
    // Recorded from the caller's buffer, not from reply: bytes beyond filled keep what the
    // exchange put there before the read, and Replay checks the status preset among them.
    std::copy(report.begin(), report.end(), transfer.bytes.begin());
    transfers_.push_back(transfer);
    return result;
  }

  int ReadInputReport(std::span<std::uint8_t>, int) override { return 0; }

 private:
  Input& input_;
  int declared_length_;
  std::vector<Transfer>& transfers_;
  Report last_sent_{};
};

// Each connection it opens draws on the same input and appends to the same transfer list, so
// Replay sees one sequence in call order. Both must outlive the backend.
class ScriptedBackend : public HidBackend {
 public:
  ScriptedBackend(Input& input, int declared_length, std::vector<Transfer>& transfers)
      : input_(input), declared_length_(declared_length), transfers_(transfers) {}
  std::vector<HidDeviceInfo> ListDevices() override { return {{"fuzz", 0xFF4D, 0xF524, true}}; }
  std::unique_ptr<HidConnection> Open(const std::string&, OpenError& error) override {
    error = OpenError::None;
    return std::make_unique<ScriptedConnection>(input_, declared_length_, transfers_);
  }

 private:
  Input& input_;
  int declared_length_;
  std::vector<Transfer>& transfers_;
};

Text Number(std::uint8_t command) {
  std::string digits = std::to_string(command);
  return Text(digits.begin(), digits.end());
}

// What the exchange must have done, replayed from the transfers the device saw.
struct Expected {
  std::vector<Text> log;
  std::size_t pauses = 0;
  bool result = false;
  bool box = false;
  std::uint8_t final_status = 0;
  // InReport bytes 0..23 as the exchange must leave them.
  Report held{};
};

// A second model of the retry rules. It walks the recorded transfers in order, aborts if one is
// missing, surplus or of the wrong kind, and derives the log, pauses, result and held reply that
// RunOne compares with the real outcome.
Expected Replay(const std::vector<Transfer>& transfers, const Report& sent, std::uint8_t command,
                std::uint8_t verify) {
  // Indexed by the read's place in its group of three: the status byte expected after the first,
  // second and third failed read.
  static constexpr std::uint8_t kPresets[] = {2, 4, 3};
  Expected e;
  const Text number = Number(command);
  std::size_t i = 0;
  std::size_t passes = 0;
  // Shared by high statuses and wrong echoes, and not reset between passes. After three wrong
  // echoes it stands at 3, so one status above 1 makes it 4 and ends the exchange.
  unsigned counter = 0;
  auto next = [&]() -> const Transfer& {
    FUZZ_CHECK(i < transfers.size());
    return transfers[i++];
  };
  for (;;) {
    // A new pass starts only after a wrong echo, and the fourth count ends the exchange, so there
    // are at most four passes.
    FUZZ_CHECK(++passes <= 4);
    const Transfer& first_send = next();
    FUZZ_CHECK(first_send.is_send && first_send.bytes == sent);
    bool delivered = first_send.ok;
    // One pause and one resend follow a failed send. Replies are read even if the resend fails
    // too; delivered then keeps the pass from counting as a success.
    if (!first_send.ok) {
      ++e.pauses;
      const Transfer& resend = next();
      FUZZ_CHECK(resend.is_send && resend.bytes == sent);
      delivered = resend.ok;
    }
    // Nothing read in a pass whose report never arrived stays in the buffer.
    const Report pass_start = e.held;
    // Puts back bytes 1 up to the status byte; byte 0 stays as last read. Must run on every way
    // out of a pass, after its reads.
    auto end_pass = [&] {
      if (!delivered) {
        std::copy(pass_start.begin() + 1, pass_start.begin() + kStatusByte, e.held.begin() + 1);
      }
    };
    for (bool pass_over = false; !pass_over;) {
      const Transfer* reply = nullptr;
      for (int read = 0; read < 3; ++read) {
        const Transfer& get = next();
        FUZZ_CHECK(!get.is_send);
        e.held = get.bytes;
        if (!get.ok) {
          // A failed read hands the buffer back as it was, with its preset.
          FUZZ_CHECK(get.bytes[kStatusByte] == kPresets[read]);
        }
        // Logged before the third read's outcome is considered, so it appears even when that read
        // succeeds.
        if (read == 2) {
          e.log.push_back(u"Сбой чтения");
        }
        if (get.ok) {
          reply = &get;
          break;
        }
        // No pause follows the third failure: three failed reads cost two pauses.
        if (read < 2) {
          ++e.pauses;
        }
      }
      if (reply == nullptr) {
        e.log.push_back(u"Ошибка протокола " + number);
        FUZZ_CHECK(i == transfers.size());
        end_pass();
        return e;
      }
      const std::uint8_t status = reply->bytes[kStatusByte];
      e.final_status = status;
      // The pause is counted before the limit is tested, so the status that ends the exchange has
      // its pause as well.
      if (status > 1) {
        ++e.pauses;
        if (++counter > 2) {
          e.log.push_back(u"команда " + number);
          FUZZ_CHECK(i == transfers.size());
          end_pass();
          return e;
        }
        if (status != command) {
          continue;  // busy: read again
        }
        // A status equal to the command is accepted as if it were 1, though it has already cost a
        // pause and a count.
        e.final_status = 1;
      }
      // Only a verify value of exactly 1 compares the echo; 2, for instance, accepts any echo.
      const bool mismatch = verify == 1 && !std::equal(sent.begin() + kD0, sent.begin() + kD0 + 16,
                                                       reply->bytes.begin() + kD0);
      end_pass();
      if (!mismatch) {
        // A reply to a report that never arrived is no success.
        e.result = delivered;
        if (!delivered) {
          e.log.push_back(u"Сбой записи");
        }
        FUZZ_CHECK(i == transfers.size());
        return e;
      }
      e.log.push_back(u"Сбой записи");
      e.log.push_back(u"Повтор записи");
      // Equality is enough: at 3, a status above 1 has already returned, so a wrong echo can only
      // step from 3 to 4.
      if (++counter == 4) {
        e.box = true;
        FUZZ_CHECK(i == transfers.size());
        return e;
      }
      pass_over = true;
    }
  }
}

// Input bytes are consumed in a fixed sequence: command, verify, declared length, report contents,
// then the device's behaviour. Changing that sequence changes what saved inputs mean.
void RunOne(std::span<const std::uint8_t> data) {
  Input input(data);
  const std::uint8_t command = input.Next();
  const std::uint8_t verify = input.Next();
  const int declared = input.Next() | (input.Next() << 8);

  testing::VirtualClock clock;
  testing::FakeView view(clock);
  std::vector<Transfer> transfers;
  ScriptedBackend backend(input, declared, transfers);
  HidDevice device(backend, backend.ListDevices().front());
  device.CheckOut();
  ProgramState S;
  S.MForm = &view;
  S.SystemClock = &clock;
  S.CurrentDevice = &device;
  for (std::size_t i = 1; i <= kBlockMarker; ++i) {
    S.OutReport[i] = input.Next();
  }
  // Copied before the exchange runs, so that it holds the expected report independently of what
  // the exchange writes.
  Report sent = S.OutReport;
  sent[0] = 0;
  sent[kCommandByte] = command;

  const bool result = ExchangeCommand(S, command, verify);

  // The hard bounds of the retry rules, whatever the device did.
  std::size_t sends = 0, reads = 0, sends_in_a_row = 0, failed_reads_in_a_row = 0;
  for (const Transfer& t : transfers) {
    if (t.is_send) {
      ++sends;
      FUZZ_CHECK(++sends_in_a_row <= 2);
      failed_reads_in_a_row = 0;
    } else {
      ++reads;
      sends_in_a_row = 0;
      failed_reads_in_a_row = t.ok ? 0 : failed_reads_in_a_row + 1;
      FUZZ_CHECK(failed_reads_in_a_row <= 3);
    }
  }
  // Four passes of a send and a resend give 8.
  FUZZ_CHECK(sends >= 1 && sends <= 8);
  // Every group of up to three reads either ends the exchange or raises the shared counter, which
  // allows four groups: 12 reads.
  FUZZ_CHECK(reads >= 1 && reads <= 12);

  // The exchange writes bytes 0 and 24 of the sent report and nothing else.
  FUZZ_CHECK(S.OutReport == sent);

  const Expected expected = Replay(transfers, sent, command, verify);
  FUZZ_CHECK(result == expected.result);
  FUZZ_CHECK(view.Log == expected.log);
  FUZZ_CHECK(clock.Pauses.size() == expected.pauses);
  for (int pause : clock.Pauses) {
    FUZZ_CHECK(pause == 10);
  }
  FUZZ_CHECK(view.MessageBoxes.size() == (expected.box ? 1u : 0u));
  if (expected.box) {
    FUZZ_CHECK(view.MessageBoxes[0].text == u"Ошибка записи" && view.MessageBoxes[0].title.empty());
  }
  FUZZ_CHECK(!expected.box || verify == 1);
  // The reply the program holds is the last one read in a pass whose report arrived.
  FUZZ_CHECK(
      std::equal(expected.held.begin(), expected.held.begin() + kStatusByte, S.InReport.begin()));
  if (result) {
    // Compared separately because held keeps the raw status, while an accepted status equal to the
    // command must end up as 1.
    FUZZ_CHECK(S.InReport[kStatusByte] == expected.final_status);
    FUZZ_CHECK(S.InReport[kStatusByte] <= 1);
    if (verify == 1) {
      FUZZ_CHECK(std::equal(S.InReport.begin() + kD0, S.InReport.begin() + kD0 + 16,
                            S.OutReport.begin() + kD0));
    }
  }
}

}  // namespace
}  // namespace kr29

// Everything a run changes is local to RunOne, so inputs do not affect each other; a failed check
// aborts, which the fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kr29::RunOne(std::span<const std::uint8_t>(data, size));
  return 0;
}
