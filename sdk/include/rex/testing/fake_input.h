#pragma once
// For tests: an input system whose active device kinds, mouse movement and
// per-user states the test sets. Drivers, the assignment and the filter
// work as in the real system; a user without a scripted state reads
// through them.
#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <optional>

#include "rex/input/input_system.h"

namespace rex::testing {

class FakeInputSystem : public input::InputSystem {
 public:
  using MouseLook = input::InputDriver::MouseLook;

  void SetActiveKind(std::uint32_t user, input::ActiveDeviceKind kind) {
    std::lock_guard lock(mutex_);
    kinds_[user] = kind;
  }
  // Each take answers the next queued movement; an empty queue answers none.
  void QueueMouseLook(std::uint32_t user, MouseLook look) {
    std::lock_guard lock(mutex_);
    looks_[user].push_back(look);
  }
  // The state GetState answers for the user (its fields big-endian, as the
  // guest reads them) and the result it returns; nullopt reads through.
  void SetUserState(std::uint32_t user, std::optional<input::X_INPUT_STATE> state,
                    std::uint32_t result = 0) {
    std::lock_guard lock(mutex_);
    if (state) {
      states_[user] = {*state, result};
    } else {
      states_.erase(user);
    }
  }

  std::uint32_t GetState(std::uint32_t user, input::X_INPUT_STATE* out) override {
    {
      std::lock_guard lock(mutex_);
      if (auto it = states_.find(user); it != states_.end()) {
        if (out) *out = it->second.first;
        return it->second.second;
      }
    }
    return InputSystem::GetState(user, out);
  }
  input::ActiveDeviceKind ActiveKind(std::uint32_t user) const override {
    std::lock_guard lock(mutex_);
    auto it = kinds_.find(user);
    return it == kinds_.end() ? InputSystem::ActiveKind(user) : it->second;
  }
  bool TakeMouseLook(std::uint32_t user, MouseLook& look) override {
    std::lock_guard lock(mutex_);
    auto it = looks_.find(user);
    if (it == looks_.end() || it->second.empty()) return false;
    look = it->second.front();
    it->second.pop_front();
    return true;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, input::ActiveDeviceKind> kinds_;
  std::map<std::uint32_t, std::deque<MouseLook>> looks_;
  std::map<std::uint32_t, std::pair<input::X_INPUT_STATE, std::uint32_t>> states_;
};

}  // namespace rex::testing
