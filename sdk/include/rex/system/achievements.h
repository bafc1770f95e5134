#pragma once
// The title's achievements: registration, unlocks and unlock notices.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace rex::system {

struct AchievementInfo {
  std::uint32_t id = 0;
  std::string label{}, description{}, unachieved_description{}, icon_path{};
  std::uint32_t image_id = 0;
  std::uint32_t gamerscore = 0;
  std::uint32_t flags = 0;
};

struct AchievementEvent {
  AchievementInfo achievement;
  std::uint64_t unlocked_at_filetime = 0;  // Windows FILETIME
};

class AchievementManager {
 public:
  using Callback = std::function<void(const AchievementEvent&)>;

  // True when the store took it (ids are unique).
  bool Register(const AchievementInfo& info);
  // True when newly unlocked; then, with `notify`, every callback runs on this thread.
  bool Unlock(std::uint32_t id, bool notify);

  // Handle, never 0.
  std::uint64_t RegisterNotificationCallback(Callback callback);
  void UnregisterNotificationCallback(std::uint64_t handle);

  struct Entry {
    AchievementInfo info;
    std::optional<std::uint64_t> unlocked_at;
  };
  std::vector<Entry> List() const;

  // The unlock file (a table "unlocked" of decimal ids with an integer
  // "filetime"): unlocks recorded there count from now on, and every new
  // unlock rewrites it through a temporary file. Unreadable files count as none.
  void SetStore(std::filesystem::path file);

 private:
  void Save();

  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> entries_;
  std::map<std::uint32_t, std::uint64_t> stored_;  // every unlock of the file, registered or not
  std::filesystem::path store_;
  std::mutex save_mutex_;
  std::map<std::uint64_t, Callback> callbacks_;
  std::uint64_t next_handle_ = 1;
};

// Through the running kernel state; false when there is none.
bool RegisterAchievement(const AchievementInfo& info);
bool UnlockAchievement(std::uint32_t id, bool notify);

}  // namespace rex::system
