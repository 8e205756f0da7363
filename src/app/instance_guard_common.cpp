#include <algorithm>

#include "app/instance_guard.h"
#include "app/platform.h"

namespace kr29 {

std::array<char16_t, 256> InstanceNameFromPath(const Text& path) {
  std::array<char16_t, 256> name{};
  // One element is kept back for the terminator: a 300-unit path gives 255 units and a zero.
  const std::size_t n = std::min(path.size(), name.size() - 1);
  std::replace_copy(path.begin(), path.begin() + n, name.begin(), u'\\', u'/');
  return name;
}

bool TakeInstance(ProgramState& S,
                  const std::function<void(const Text& text, const Text& title)>& refuse) {
  // Stays zero on a refusal, so ReleaseInstance gives back no slot that this copy never took.
  S.InstanceReleaseCount = 0;
  if (IsAlreadyRunning(S)) {
    refuse(AlreadyRunningText, InstanceNameText(S));
    ReleaseInstance(S);
    return false;
  }
  S.InstanceReleaseCount = 1;
  return true;
}

Text InstanceNameText(const ProgramState& S) {
  const auto& name = S.InstanceName;
  return Text(name.begin(), std::find(name.begin(), name.end(), u'\0'));
}

}  // namespace kr29
