#include "rex/ui/keybinds.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "rex/cvar.h"

namespace rex::ui {
namespace {

struct Bind {
  std::string key;  // storage of the bind's flag when the bind registered it
  std::function<void()> action;
  bool owns_flag = false;
};

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<Bind>, std::less<>> binds;
};

Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void RegisterBind(std::string_view name, std::string_view default_key, std::string_view description,
                  std::function<void()> action) {
  UnregisterBind(name);
  auto bind = std::make_shared<Bind>();
  bind->key = std::string(default_key);
  bind->action = std::move(action);
  // A flag of this name may already exist (the layer's own bind_vastrel_overlay):
  // then that flag holds the key.
  if (!cvar::GetFlagInfo(name)) {
    cvar::FlagEntry entry = cvar::MakeFlag(std::string(name), bind->key, "Binds", std::string(description));
    bind->owns_flag = cvar::RegisterFlag(std::move(entry));
  }
  std::lock_guard lock(registry().mutex);
  registry().binds.emplace(std::string(name), std::move(bind));
}

void UnregisterBind(std::string_view name) {
  std::shared_ptr<Bind> bind;
  {
    std::lock_guard lock(registry().mutex);
    auto it = registry().binds.find(name);
    if (it == registry().binds.end()) return;
    bind = std::move(it->second);
    registry().binds.erase(it);
  }
  if (bind->owns_flag) cvar::UnregisterFlag(name);
}

void ProcessKeyEvent(KeyEvent& event) {
  if (event.repeat || event.key == VirtualKey::kNone) return;
  std::vector<std::pair<std::string, std::shared_ptr<Bind>>> binds;
  {
    std::lock_guard lock(registry().mutex);
    binds.assign(registry().binds.begin(), registry().binds.end());
  }
  // The flag is read by name (it may change from any thread), and actions
  // run unlocked: a toggle may register or remove binds.
  bool ran = false;
  for (const auto& [name, bind] : binds) {
    if (KeyNameMatches(cvar::GetFlagByName(name), event.key)) {
      bind->action();
      ran = true;
    }
  }
  if (ran) event.handled = true;
}

}  // namespace rex::ui
