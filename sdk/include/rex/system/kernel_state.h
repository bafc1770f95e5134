#pragma once
// The kernel state of the running title.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "rex/system/achievements.h"
#include "rex/system/xdbf.h"

namespace rex::memory {
class Memory;
}

namespace rex::system {
namespace xam {
class ContentManager;
}

class KernelState {
 public:
  explicit KernelState(memory::Memory* memory);
  ~KernelState();
  KernelState(const KernelState&) = delete;
  KernelState& operator=(const KernelState&) = delete;

  memory::Memory* memory() const { return memory_; }
  AchievementManager* achievement_manager() { return &achievements_; }
  // Null until the kernel set-up made one (it needs a user data root).
  xam::ContentManager* content_manager() const { return content_manager_.get(); }
  void set_content_manager(std::unique_ptr<xam::ContentManager> manager);

  // From the loaded image; 0 when none is loaded.
  std::uint32_t title_id() const { return title_id_; }
  void set_title_id(std::uint32_t id) { title_id_ = id; }
  // The loaded image's XDBF data; empty when it has none. Set while loading,
  // before any guest thread runs.
  const util::XdbfGameData& title_xdbf() const { return title_xdbf_; }
  void set_title_xdbf(util::XdbfGameData data) { title_xdbf_ = std::move(data); }

  // Asks guest threads to stop; they see it through title_terminated().
  void TerminateTitle();
  bool title_terminated() const { return terminated_.load(); }

  // Mask of signed-in guest users; user 0 is always signed in.
  std::uint32_t signed_in_users() const { return signed_in_users_.load(); }
  // Local profiles of guest users 0 to 3; other users are ignored.
  void SignInLocalUser(std::uint32_t user, std::string_view name);
  void SignOutLocalUser(std::uint32_t user);
  // The profile name of a signed-in user; empty otherwise.
  std::string local_user_name(std::uint32_t user) const;

  // The guest's system notifications (0x12: the input devices changed).
  using NotificationListener = std::function<void(std::uint32_t id, std::uint32_t param)>;
  std::uint64_t AddNotificationListener(NotificationListener listener);
  void RemoveNotificationListener(std::uint64_t handle);
  void BroadcastNotification(std::uint32_t id, std::uint32_t param);

 private:
  memory::Memory* memory_;
  AchievementManager achievements_;
  std::unique_ptr<xam::ContentManager> content_manager_;
  std::uint32_t title_id_ = 0;
  util::XdbfGameData title_xdbf_;
  std::atomic<bool> terminated_{false};
  std::atomic<std::uint32_t> signed_in_users_{1};
  mutable std::mutex users_mutex_;
  std::array<std::string, 4> user_names_;
  std::mutex listeners_mutex_;
  std::map<std::uint64_t, NotificationListener> listeners_;
  std::uint64_t next_listener_ = 1;
};

// The running kernel state; null before a runtime was set up.
KernelState* kernel_state();
void set_kernel_state(KernelState* state);

}  // namespace rex::system
