#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "sim/instrument/simulated_instrument.h"
#include "state/program_state.h"

namespace kr29::testing {

// The update's promises, watched from the instruments' side: what each one received and
// what it holds, against what the program claimed. A broken promise is handed to
// OnViolation once per kind and instrument (a test fails on it, the fuzzer aborts).
//
//   - "Прошивка успешно" only while the instrument that acted on this update's erase holds
//     the image and its state cell says complete;
//   - at rest (no handler running, no update step armed) no instrument has its state cell
//     at 1 over a flash that is neither the image nor what it held before the update,
//     unless nothing could help: it was pulled out between its erase and any mark, or every
//     0x88 mark sent to it since its erase was lost on the link;
//   - a block and the complete mark reach only the instrument that acted on this update's
//     erase and has stayed attached since, and a block only once its state cell no longer
//     says complete; the 0x88 mark only the instrument the erase was sent to, or one that an
//     earlier update's erase was sent to (the poll marks it when it comes back).
class UpdateInvariants {
 public:
  std::function<void(const std::string& violation)> OnViolation;

  void Watch(SimulatedInstrument& instrument, std::string name);
  // An erase went to the instrument before it was watched (a run of the program before), and
  // it holds now what that run left in it.
  void ErasedEarlier(const SimulatedInstrument& instrument);

  // Events, as the program and the simulated system produce them.
  void PressBegan();
  void Sending(const SimulatedInstrument& instrument, const Report& report);
  void Received(const SimulatedInstrument& instrument, const Report& report);
  void Lost(const SimulatedInstrument& instrument, const Report& report);
  void Unplugged(const SimulatedInstrument& instrument);
  void SuccessLogged();
  void AtRest();

 private:
  struct Watched {
    SimulatedInstrument* instrument = nullptr;
    std::string name;
    std::vector<std::uint8_t> untouched;  // the flash as it was before the update
    bool addressed = false;               // this update's erase was sent to it, attached since
    bool erased = false;                  // it acted on that erase, attached since
    bool between_erase_and_mark = false;
    bool exempt = false;          // pulled out between its erase and a mark
    bool mark_lost = false;       // a 0x88 mark sent to it since its erase never arrived
    bool erased_earlier = false;  // an erase was sent to it at some time
    std::set<std::string> reported;
  };
  Watched& Find(const SimulatedInstrument& instrument);
  void Violation(Watched& watched, const std::string& kind, const std::string& detail = "");

  std::vector<Watched> watched_;
  // The instrument that acted on this update's erase, attached since or not.
  std::size_t erased_by_update_ = kNone;
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
};

}  // namespace kr29::testing
