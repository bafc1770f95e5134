// The port's menus sound like the game's: a requested menu sound is played
// by the game's own menu sound theme (its ProcessSoundEvent), so the game's
// cues, volumes and mixing apply.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "rex/ppc/context.h"
#include "script/calls.h"
#include "script/hooks.h"
#include "script/menu_hooks_state.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"
#include "script/watched_names.h"

namespace tolva::script {

std::mutex detail::g_menu_sounds_mutex;
detail::MenuSounds detail::g_menu_sounds;

namespace {

constexpr char kSoundThemeClass[] = "UISoundTheme";
constexpr std::size_t kMaxQueuedSounds = 4;
constexpr std::uint32_t kSoundBindingSize = 12;
constexpr std::uint32_t kMaxSoundBindings = 1024;
constexpr std::int64_t kRepeatWithinNanos = 150'000'000;

// The fallback event of each sound, when the theme does not bind its own
// (whose watched name is kSoundStepUp + the sound).
constexpr std::array<WatchedName, 10> kFallbackSound = {
    kFrontSelectionChanged, kFrontSelectionChanged, kFrontSelectionChanged, kFrontSelectionChanged,
    kFrontSelectItem,       kFrontGoBack,           kFrontGoForward,        kFrontGoBack,
    kFrontSelectionChanged, kFrontSelectionChanged,
};

LocalsArea g_sound_locals{256};  // guest thread only

// The event name to play for `sound`; -1 when the theme binds neither.
int BoundEvent(std::uint8_t* base, std::uint32_t theme, MenuSound sound) {
  auto index = static_cast<std::size_t>(sound);
  if (index >= kFallbackSound.size()) return -1;
  int name = NameIndex(static_cast<WatchedName>(kSoundStepUp + index));
  if (name >= 0 && ThemeBinds(base, theme, name)) return name;
  name = NameIndex(kFallbackSound[index]);
  return name >= 0 && ThemeBinds(base, theme, name) ? name : -1;
}

}  // namespace

void PlayMenuSound(MenuSound sound) {
  std::lock_guard lock(detail::g_menu_sounds_mutex);
  std::vector<MenuSound>& queue = detail::g_menu_sounds.queue;
  if (queue.size() < kMaxQueuedSounds) queue.push_back(sound);
}

bool IsSoundTheme(std::uint8_t* base, std::uint32_t object) {
  for (std::uint32_t cls = LoadU32(base, object + kObjectClass); cls != 0;
       cls = LoadU32(base, cls + kStructSuper)) {
    if (ObjectName(base, cls) == kSoundThemeClass) return true;
  }
  return false;
}

bool ThemeBinds(std::uint8_t* base, std::uint32_t theme, int name_index) {
  if (name_index < 0) return false;
  std::int32_t at = ClassPropertyOffset(base, LoadU32(base, theme + kObjectClass), "SoundEventBindings");
  if (at < 0) return false;
  std::uint32_t bindings = theme + static_cast<std::uint32_t>(at);
  std::uint32_t data = LoadU32(base, bindings);
  std::uint32_t count = LoadU32(base, bindings + 4);
  if (data == 0 || count == 0) return false;
  for (std::uint32_t i = 0; i < std::min(count, kMaxSoundBindings); ++i) {
    if (LoadU32(base, data + i * kSoundBindingSize) == static_cast<std::uint32_t>(name_index)) return true;
  }
  return false;
}

void PlayQueuedMenuSounds(PPCContext& ctx, std::uint8_t* base) {
  // Only player one's tick plays them; on another player's the queue waits.
  std::uint32_t controller = LoadU32(base, ctx.r3.u32 + kObjectOuter);
  if (controller == 0 || controller != g_player_controllers[0].load()) return;

  std::vector<MenuSound> sounds;
  {
    std::lock_guard lock(detail::g_menu_sounds_mutex);
    if (detail::g_menu_sounds.queue.empty()) return;
    sounds.swap(detail::g_menu_sounds.queue);
  }
  // From here on the taken sounds are dropped when they cannot play.
  std::uint32_t theme = g_sound_theme.load();
  if (theme == 0) return;
  if (!IsSoundTheme(base, theme)) {
    g_sound_theme.store(0);
    return;
  }
  detail::MenuSounds& played = detail::g_menu_sounds;  // its guest-thread part
  if (played.sound_event_function == 0) {
    played.sound_event_function =
        FindInheritedFunction(base, LoadU32(base, theme + kObjectClass), "ProcessSoundEvent");
    if (played.sound_event_function == 0) return;
  }
  std::uint32_t function = played.sound_event_function;
  std::int32_t name_at = ParamOffset(base, function, "SoundEventName");
  std::int32_t owner_at = ParamOffset(base, function, "SoundOwner");
  if (name_at < 0 || owner_at < 0) return;

  std::uint32_t frame = ctx.r4.u32;
  std::uint64_t saved_r3 = ctx.r3.u64;
  std::uint32_t saved_object = LoadU32(base, frame + kFrameObject);
  StoreU32(base, frame + kFrameObject, theme);
  for (MenuSound sound : sounds) {
    int name = BoundEvent(base, theme, sound);
    if (name < 0) continue;
    std::int64_t now = SteadyNanos();
    if (name == played.last_name && now - played.last_at < kRepeatWithinNanos) continue;
    std::uint32_t locals = g_sound_locals.Take(base);
    if (locals == 0) break;
    played.last_name = name;
    played.last_at = now;
    StoreU32(base, locals + static_cast<std::uint32_t>(name_at), static_cast<std::uint32_t>(name));
    StoreU32(base, locals + static_cast<std::uint32_t>(owner_at), controller);
    ctx.r3.u64 = theme;
    ctx.r4.u64 = frame;
    RunInsteadWithResult(ctx, base, function, locals);
  }
  ctx.r3.u64 = saved_r3;
  ctx.r4.u64 = frame;
  StoreU32(base, frame + kFrameObject, saved_object);
}

}  // namespace tolva::script
