/*
 * Keeps the running title's state behind one process-wide pointer: signed-in users, notification
 * listeners, and achievements with their unlock times, which are saved as TOML. Free functions
 * reach the achievements through that pointer and return false while it is null. An unlock goes
 * from the in-memory entry to the stored map, then to disk, then to the callbacks, with the lock
 * dropped before the last two steps. The kernel part at the end attaches the content manager and
 * reserves the guest CRT heap.
 */
#include "rex/system/kernel_state.h"

#include <chrono>
#include <charconv>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <toml++/toml.h>

#include "common/files.h"
#include "rex/kernel/kernel.h"
#include "rex/runtime.h"
#include "rex/system/xam/content_manager.h"
#include "rex/logging.h"
#include "rex/memory/memory.h"

namespace rex::system {
namespace {
std::atomic<KernelState*> current{nullptr};

// Windows FILETIME: 100 ns units since 1601-01-01.
std::uint64_t NowFiletime() {
  using namespace std::chrono;
  constexpr std::uint64_t kUnixEpochAsFiletime = 116444736000000000ull;
  const auto since_unix = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  // Nanoseconds become 100 ns units: one second past the Unix epoch is 1,000,000,000 / 100 =
  // 10,000,000 units on top of the offset.
  return kUnixEpochAsFiletime + static_cast<std::uint64_t>(since_unix / 100);
}
}  // namespace

KernelState* kernel_state() { return current.load(); }
void set_kernel_state(KernelState* state) { current.store(state); }

KernelState::KernelState(memory::Memory* memory) : memory_(memory) {}

void KernelState::set_content_manager(std::unique_ptr<xam::ContentManager> manager) {
  content_manager_ = std::move(manager);
}

KernelState::~KernelState() {
  KernelState* self = this;
  // Clears the pointer only while it still names this object, so a state installed later survives.
  // A failed exchange overwrites its first argument, hence the local copy.
  current.compare_exchange_strong(self, nullptr);
}

void KernelState::TerminateTitle() {
  // The exchange lets just the first caller through, even when several threads terminate at once.
  if (terminated_.exchange(true)) return;
  log::core()->debug("Title {:08X} terminating", title_id_);
}

void KernelState::SignInLocalUser(std::uint32_t user, std::string_view name) {
  if (user >= user_names_.size()) return;
  {
    std::lock_guard lock(users_mutex_);
    user_names_[user] = std::string(name);
  }
  // The bit goes up after the name is stored, so a reader that sees it finds the name in place.
  // User 2 sets mask 4.
  signed_in_users_.fetch_or(1u << user);
  log::core()->info("Guest user {} signed in as {}", user, name);
}

void KernelState::SignOutLocalUser(std::uint32_t user) {
  if (user >= user_names_.size()) return;
  {
    std::lock_guard lock(users_mutex_);
    user_names_[user].clear();
  }
  signed_in_users_.fetch_and(~(1u << user));
  log::core()->info("Guest user {} signed out", user);
}

std::string KernelState::local_user_name(std::uint32_t user) const {
  if (user >= user_names_.size() || !(signed_in_users_.load() & (1u << user))) return {};
  std::lock_guard lock(users_mutex_);
  return user_names_[user];
}

std::uint64_t KernelState::AddNotificationListener(NotificationListener listener) {
  std::lock_guard lock(listeners_mutex_);
  const std::uint64_t handle = next_listener_++;
  listeners_.emplace(handle, std::move(listener));
  return handle;
}

void KernelState::RemoveNotificationListener(std::uint64_t handle) {
  std::lock_guard lock(listeners_mutex_);
  listeners_.erase(handle);
}

void KernelState::BroadcastNotification(std::uint32_t id, std::uint32_t param) {
  std::vector<NotificationListener> listeners;
  {
    std::lock_guard lock(listeners_mutex_);
    // Copies the listeners, so one removed after this point still gets the current notification.
    for (const auto& [handle, listener] : listeners_) listeners.push_back(listener);
  }
  // Listeners run unlocked: they may add or remove listeners in turn.
  for (const auto& listener : listeners) listener(id, param);
}

bool AchievementManager::Register(const AchievementInfo& info) {
  std::lock_guard lock(mutex_);
  std::optional<std::uint64_t> unlocked;
  // An unlock loaded from the store before the achievement was registered is carried into its
  // entry. A duplicate id leaves the first entry as it is and returns false.
  if (auto it = stored_.find(info.id); it != stored_.end()) unlocked = it->second;
  return entries_.emplace(info.id, Entry{info, unlocked}).second;
}

void AchievementManager::SetStore(std::filesystem::path file) {
  std::map<std::uint32_t, std::uint64_t> loaded;
  try {
    const toml::table doc = toml::parse_file(file.string());
    if (const toml::table* unlocked = doc["unlocked"].as_table()) {
      for (const auto& [key, value] : *unlocked) {
        std::uint32_t id = 0;
        const std::string_view text = key.str();
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
        // The whole key must be a number: "12" gives id 12, while "12x" stops early and is
        // skipped.
        if (ec != std::errc() || end != text.data() + text.size()) continue;
        std::int64_t filetime = 0;
        if (const toml::table* t = value.as_table())
          filetime = (*t)["filetime"].value_exact<std::int64_t>().value_or(0);
        // A missing or negative time becomes 0, which still counts as unlocked, because the
        // entry's optional then holds a value.
        loaded[id] = filetime > 0 ? static_cast<std::uint64_t>(filetime) : 0;
      }
    }
  } catch (const toml::parse_error&) {
    // A missing or broken file: no unlocks yet; the next unlock writes a good one.
  }
  // The file is parsed before this lock is taken, so other calls don't wait for the disk.
  std::lock_guard lock(mutex_);
  store_ = std::move(file);
  stored_ = std::move(loaded);
  for (auto& [id, entry] : entries_)
    if (auto it = stored_.find(id); it != stored_.end() && !entry.unlocked_at) entry.unlocked_at = it->second;
}

void AchievementManager::Save() {
  std::filesystem::path file;
  std::string text = "[unlocked]\n";
  {
    std::lock_guard lock(mutex_);
    // With no store set, unlocks live in memory only.
    if (store_.empty()) return;
    file = store_;
    // Id 7 with time 5 becomes the line "7 = { filetime = 5 }", the shape SetStore reads back.
    for (const auto& [id, filetime] : stored_) text += fmt::format("{} = {{ filetime = {} }}\n", id, filetime);
  }
  // A mutex of its own keeps file writes one at a time while mutex_ stays free for lookups.
  std::lock_guard save(save_mutex_);
  auto written = tolva::common::write_atomically(file, text, {.make_folders = true});
  if (!written)
    log::core()->warn("Cannot write the achievement unlocks to {}: {}", file.string(), written.error().error.message());
}

bool AchievementManager::Unlock(std::uint32_t id, bool notify) {
  AchievementEvent event;
  std::vector<Callback> callbacks;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(id);
    // An unknown id or a repeated unlock ends here, so the first time is kept and nothing is saved
    // or announced again.
    if (it == entries_.end() || it->second.unlocked_at) return false;
    it->second.unlocked_at = NowFiletime();
    stored_[id] = *it->second.unlocked_at;
    event = {it->second.info, *it->second.unlocked_at};
    // Without notify the list stays empty: the unlock is still saved, but no callback runs.
    if (notify)
      for (const auto& [handle, cb] : callbacks_) callbacks.push_back(cb);
  }
  Save();
  // Callbacks run unlocked: they may register or unlock in turn.
  for (const auto& cb : callbacks) cb(event);
  return true;
}

std::uint64_t AchievementManager::RegisterNotificationCallback(Callback callback) {
  std::lock_guard lock(mutex_);
  const std::uint64_t handle = next_handle_++;
  callbacks_.emplace(handle, std::move(callback));
  return handle;
}

void AchievementManager::UnregisterNotificationCallback(std::uint64_t handle) {
  std::lock_guard lock(mutex_);
  callbacks_.erase(handle);
}

std::vector<AchievementManager::Entry> AchievementManager::List() const {
  std::lock_guard lock(mutex_);
  std::vector<Entry> out;
  for (const auto& [id, e] : entries_) out.push_back(e);
  return out;
}

bool RegisterAchievement(const AchievementInfo& info) {
  KernelState* ks = kernel_state();
  return ks && ks->achievement_manager()->Register(info);
}

bool UnlockAchievement(std::uint32_t id, bool notify) {
  KernelState* ks = kernel_state();
  return ks && ks->achievement_manager()->Unlock(id, notify);
}

}  // namespace rex::system

namespace rex::kernel {
namespace {
std::atomic<std::uint32_t> crt_base{0};
std::atomic<std::uint32_t> crt_size{0};
}  // namespace

void InitializeKernel(Runtime* runtime, system::KernelState* kernel_state) {
  // The stand-in kernel has no modules to start: guest code calls only the
  // exports the recompiled image links against. Content lives in the user data root.
  if (runtime && kernel_state && !runtime->user_data_root().empty()) {
    kernel_state->set_content_manager(
        std::make_unique<system::xam::ContentManager>(kernel_state, runtime->user_data_root()));
  }
}

namespace crt {
bool InitHeap(memory::Memory* memory, std::uint32_t size_mb) {
  // The upper bound also keeps the shift within 32 bits: 1024 << 20 is 2^30, whereas 4096 << 20
  // would wrap to 0.
  if (!memory || size_mb == 0 || size_mb > 1024) return false;
  const std::uint32_t size = size_mb << 20;
  const std::uint32_t base = memory->SystemHeapAlloc(size, 0x10000);
  // A zero base means the allocation failed; the earlier base and size then stay unchanged.
  if (!base) return false;
  crt_base = base;
  crt_size = size;
  return true;
}
std::uint32_t heap_base() { return crt_base; }
std::uint32_t heap_size() { return crt_size; }
}  // namespace crt

}  // namespace rex::kernel
