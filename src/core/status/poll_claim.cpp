/*
 * Makes one lock attempt and keeps apart a lock held by another program and every other failure.
 */
#include "status/poll_claim.h"

#include "device/hid_device.h"

namespace kr29 {

PollClaim ClaimForPoll(HidDevice& device) {
  WriteLockError error = WriteLockError::None;
  PollClaim claim;
  claim.Lock = device.LockForWriting(error);
  claim.HeldElsewhere = claim.Lock == nullptr && error == WriteLockError::HeldElsewhere;
  return claim;
}

}  // namespace kr29
