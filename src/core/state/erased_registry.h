#pragma once

#include <memory>
#include <mutex>
#include <set>

#include "state/text.h"

namespace kr29 {

// The serial numbers of the instruments whose update went as far as the erase and did not
// complete. Copies share one set, safe across threads: programs that write several instruments
// at once, one state each, still know an instrument erased by any of them wherever it comes
// back.
class ErasedRegistry {
 public:
  void insert(const Text& serial) {
    const std::lock_guard lock(shared_->mutex);
    shared_->serials.insert(serial);
  }
  void erase(const Text& serial) {
    const std::lock_guard lock(shared_->mutex);
    shared_->serials.erase(serial);
  }
  void merge(const std::set<Text>& serials) {
    const std::lock_guard lock(shared_->mutex);
    shared_->serials.insert(serials.begin(), serials.end());
  }
  bool contains(const Text& serial) const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->serials.contains(serial);
  }
  bool empty() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->serials.empty();
  }
  std::set<Text> Serials() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->serials;
  }

 private:
  struct Shared {
    mutable std::mutex mutex;
    std::set<Text> serials;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace kr29
