// Plays the instrument's link for a whole session of the program core: start-up, poll
// ticks, presses of the Update button, the blocks and the completion. The input picks the
// moments (a count of transfer stages, a command, a block) and what happens there: failed
// sends and reads, busy and short replies, any reply byte corrupted, wrong echoes, the
// instrument unplugged and plugged in again, a second instrument and other HID devices
// coming and going, input reports from either instrument (handed over at the event loop's
// next turn: before the next tick or inside the next message box), and another copy of the
// program on the same system polling or pressing its Update button in the middle of any
// transfer. The instrument itself stays real: it acts on every report it received, and keeps
// one reply for all its handles.
//
// The oracle is the update's invariants, checked as the session runs; no report of the other
// copy reaching an instrument between this program's send and its read; and at the end a new
// attempt on a healthy link, which must complete. A broken promise aborts.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>

#include "device/commands.h"
#include "tests/support/whole_program/whole_program.h"

namespace kr29::testing {
namespace {

using Stage = WholeProgram::Stage;

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "broken promise: %s\n", what.c_str());
  std::abort();
}

class Input {
 public:
  explicit Input(std::span<const std::uint8_t> data) : data_(data) {}
  bool Exhausted() const { return position_ >= data_.size(); }
  std::uint8_t Next() { return Exhausted() ? 0 : data_[position_++]; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

// The steps a moment can wait for, by the report the program sends.
constexpr Step kMoments[] = {
    kOptionBitsStep,  kEraseStep,      kUpdatingMarkStep, kCompleteMarkStep, {CmdReadSerialNumber},
    {CmdReadBattery}, {CmdReadMemory}, {CmdReadVersion},  {CmdWriteNumber},  {CmdWriteBlock}};

// Reads one event after another from the input and carries each out at its moment.
class Session {
 public:
  Session(std::span<const std::uint8_t> data, WholeProgram& program,
          SimulatedInstrument& instrument, SimulatedInstrument& second, SecondCopy& other_copy)
      : input_(data),
        p_(program),
        instrument_(instrument),
        second_(second),
        other_copy_(other_copy) {
    NextMoment();
  }

  bool Exhausted() const { return done_; }
  // From the first press on, faults strike the update's own exchanges only: the poll that
  // follows a stop runs on a healthy link, so that the new attempt it must offer is owed.
  void PressBegins() { update_only_ = true; }

  void AtTransfer(SimulatedInstrument& at, Stage stage, const Report& sent) {
    if (in_other_copy_) {
      WatchOtherCopy(at, stage);
      return;
    }
    WatchExchange(at, stage);
    // A fault strikes only the exchange it was armed in: left over, it would fall on
    // whatever command comes next.
    if (stage == Stage::BeforeSend && armed_.contains(&at) && armed_[&at] != sent[kCommandByte]) {
      at.ClearFaults();
      armed_.erase(&at);
    }
    if (done_ || (update_only_ && !IsUpdateCommand(sent[kCommandByte]))) {
      return;
    }
    if (deferred_) {
      if (stage == Stage::AfterSend && &at == deferred_at_) {
        deferred_ = false;
        Act(at, sent);
        NextMoment();
      }
      return;
    }
    if (!Due(stage, sent)) {
      return;
    }
    const std::uint8_t what = input_.Next();
    action_ = what & 0x7F;
    if ((what & 0x80) != 0 && stage == Stage::BeforeSend) {
      // The same report, once the instrument has acted on it.
      deferred_ = true;
      deferred_at_ = &at;
      return;
    }
    Act(at, sent);
    NextMoment();
  }

 private:
  enum class Wait { Count, Moment, Block };

  static bool IsUpdateCommand(std::uint8_t command) {
    return command == CmdReadOptionBits || command == CmdEraseFlash || command == CmdWriteMemory ||
           command == CmdWriteBlock;
  }

  void NextMoment() {
    if (input_.Exhausted()) {
      done_ = true;
      return;
    }
    const std::uint8_t when = input_.Next();
    switch (when & 3) {
      case 0:
        wait_ = Wait::Count;
        count_ = when >> 2;
        break;
      case 1:
        wait_ = Wait::Moment;
        moment_ = kMoments[(when >> 2) % std::size(kMoments)];
        break;
      case 2:
        wait_ = Wait::Block;
        moment_ = BlockStep(((when >> 2) << 8 | input_.Next()) % kBlockCount);
        break;
      default:
        wait_ = Wait::Count;
        count_ = (when >> 2) * 64;
        break;
    }
  }

  bool Due(Stage stage, const Report& sent) {
    if (wait_ == Wait::Count) {
      return count_-- == 0;
    }
    return stage == Stage::BeforeSend && moment_.Matches(sent);
  }

  // This program's exchange with an instrument is open from the send it acted on until the
  // next send (a busy reply is read again): the other copy's reports must keep out of it.
  void WatchExchange(SimulatedInstrument& at, Stage stage) {
    if (stage == Stage::BeforeSend) {
      open_exchange_ = nullptr;
      received_ = p_.ReceivedCount(at);
    } else if (stage == Stage::AfterSend && p_.ReceivedCount(at) > received_) {
      open_exchange_ = &at;
    }
  }

  void WatchOtherCopy(SimulatedInstrument& at, Stage stage) {
    if (stage == Stage::BeforeSend) {
      received_by_other_ = p_.ReceivedCount(at);
    } else if (stage == Stage::AfterSend && open_exchange_ == &at &&
               p_.ReceivedCount(at) > received_by_other_) {
      Broken(
          "another copy's report reached an instrument between this program's send and its read");
    }
  }

  // One handler of the other copy, run in the middle of this program's transfer.
  void InOtherCopy(const std::function<void()>& handler) {
    in_other_copy_ = true;
    handler();
    in_other_copy_ = false;
  }

  void Act(SimulatedInstrument& at, const Report& sent) {
    armed_[&at] = sent[kCommandByte];
    const std::uint8_t arg = input_.Next();
    switch (action_ % 14) {
      case 0:
        return at.FailNextSends(1 + arg % 8);
      case 1:
        return at.FailNextReads(1 + arg % 6);
      case 2:
        return at.AnswerBusy(1 + arg % 4);
      case 3:
        return at.ShortReply(arg % 26);
      case 4:
        return at.SetReplyByte(arg % kReportSize, input_.Next());
      case 5:
        return at.WrongEcho(1 + arg % 4);
      case 6:
        return at.UnplugAtNextTransfer();
      case 7:
        return p_.Unplug(instrument_);
      case 8:
        return p_.Plug(instrument_);
      case 9:
        return arg % 2 == 0 ? p_.Plug(second_) : p_.Unplug(second_);
      case 10:
        others_.push_back(arg % 2 == 0 ? p_.PlugOther() : p_.PlugUnidentified());
        return;
      case 11:
        if (!others_.empty()) {
          p_.UnplugOther(others_.front());
          others_.pop_front();
        }
        return;
      case 12:
        return p_.InputReport(arg % 2 == 0 ? instrument_ : second_);
      default:
        // A moment of the session that passes without a fault on the link; the other copy's
        // moves are told by the argument, so that older inputs keep their meaning.
        if (arg % 4 == 1) {
          return InOtherCopy([this] { other_copy_.PollNow(); });
        }
        if (arg % 4 == 2) {
          return InOtherCopy([this] { other_copy_.View.ClickUpdate(); });
        }
        return;
    }
  }

  Input input_;
  WholeProgram& p_;
  SimulatedInstrument& instrument_;
  SimulatedInstrument& second_;
  SecondCopy& other_copy_;
  bool in_other_copy_ = false;
  SimulatedInstrument* open_exchange_ = nullptr;
  std::size_t received_ = 0;
  std::size_t received_by_other_ = 0;
  std::deque<std::string> others_;
  // The command each instrument's faults were armed in.
  std::map<SimulatedInstrument*, std::uint8_t> armed_;
  bool done_ = false;
  bool update_only_ = false;
  Wait wait_ = Wait::Count;
  int count_ = 0;
  Step moment_;
  std::uint8_t action_ = 0;
  bool deferred_ = false;
  SimulatedInstrument* deferred_at_ = nullptr;
};

void RunSession(std::span<const std::uint8_t> data) {
  WholeProgram p(Broken);
  SimulatedInstrument& instrument = p.NewInstrument("instrument");
  SimulatedInstrument& second = p.NewInstrument("second instrument");
  // The first byte sets the scene: what is attached before the instrument.
  const std::uint8_t scene = data.empty() ? 0 : data[0];
  if (!data.empty()) {
    data = data.subspan(1);
  }
  if ((scene & 1) != 0) {
    p.PlugOther();
  }
  if ((scene & 2) != 0) {
    p.Plug(second);
  }
  p.Plug(instrument);
  p.Settle();
  // Another copy, started now: it holds the instrument plugged in last, and offers its update.
  SecondCopy other_copy(p);
  // WAITDISABLED other_copy.WaitForUpdateButton();

  Session session(data, p, instrument, second, other_copy);
  p.OnEveryTransfer = [&session](SimulatedInstrument& at, Stage stage, const Report& sent) {
    session.AtTransfer(at, stage, sent);
  };
  int presses = 0;
  for (; presses < 3 && !session.Exhausted(); ++presses) {
    if (!p.RunUntil([&p] { return p.View.UpdateEnabled; }, 3'000'000)) {
      break;
    }
    session.PressBegins();
    p.View.ClickUpdate();
    p.RunUntilIdle();
  }
  p.OnEveryTransfer = nullptr;

  if (!p.View.Log.empty() && p.View.Log.back() == u"Прошивка успешно") {
    return;  // the last press completed: no stop to recover from
  }
  // A stop with the instrument attached and alone must offer the new attempt by itself;
  // any other session first gets the instrument back as the only one.
  if (presses == 0 || second.IsPluggedIn() || !instrument.IsPluggedIn()) {
    p.Unplug(second);
    p.Unplug(instrument);
    p.Settle();
    p.Plug(instrument);
  }
  const std::string attempt = p.NewAttemptCompletes(instrument);
  if (!attempt.empty()) {
    Broken("after the session: " + attempt);
  }
}

}  // namespace
}  // namespace kr29::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kr29::testing::RunSession(std::span<const std::uint8_t>(data, size));
  return 0;
}
