#pragma once

#include <memory>

#include "ports/hid_backend.h"

namespace kr29 {

class HidDevice;

// An instrument has one reply for all its handles, as every HID device has: a poll between
// another program's send and its read would take the reply meant for that program, or hand it
// the poll's. So a poll claims the instrument for its tick, without waiting, as a writer claims
// it for its update.
struct PollClaim {
  // Held for the tick. None also where the claim failed for another reason (a backend that
  // cannot claim devices, a device gone): the poll goes on as it would without claims.
  std::unique_ptr<HidWriteLock> Lock;
  // Another program holds the instrument: the poll sends it nothing.
  bool HeldElsewhere = false;
};

PollClaim ClaimForPoll(HidDevice& device);

}  // namespace kr29
