/*
 * Puts the menus' global state back or swaps in test replacements, taking the mutex that belongs
 * to each piece. The two functions that affect settings writes flush pending ones first, before
 * they take a lock, so work queued earlier finishes under the old state.
 */
#include "testing/menu_state.h"

#include <mutex>
#include <utility>

#include "menu/options_state.h"
#include "menu/settings_writer.h"
#include "menu_patches/menu_patch_parts.h"

namespace tolva::menu::testing {

void ResetOptionsState() {
  FlushSettings();  // nothing of one test is written into the next one's folder
  std::lock_guard lock(detail::Mutex());
  detail::OptionState& state = detail::State();
  state.values.clear();
  state.started.clear();
  state.prompted_for.clear();
  state.config_path.clear();
  state.controls_texts.clear();
  state.sharpness_changed = nullptr;
}

void ResetMenuRecord() {
  {
    // The lock covers only the screen list; the option indexes below are stored one by one after
    // it is released.
    std::lock_guard lock(detail::g_menu_screens_mutex);
    detail::g_menu_screens.clear();
  }
  for (auto* index : {&detail::g_quit_option, &detail::g_options_option, &detail::g_versus_online_option,
                      &detail::g_bastion_online_option, &detail::g_prowl_online_option}) {
    index->store(-1);
  }
}

void SetDisplaysForTesting(std::function<std::vector<Display>()> displays) {
  std::lock_guard lock(detail::DisplaysMutex());
  detail::DisplaysOverride() = std::move(displays);
}

void SetBeforeSettingsWrite(std::function<void()> hook) {
  FlushSettings();  // the writes handed over so far run without it
  // The hook is replaced under the settings file's mutex, not the one that guards the option
  // values.
  std::lock_guard file_lock(detail::SettingsFileMutex());
  detail::g_before_settings_write = std::move(hook);
}

void SetBlankBadgeForTesting(std::uint64_t window_hash, std::uint32_t crc) {
  std::lock_guard lock(detail::IconMutex());
  // Assigns a whole new state instead of changing two fields, so nothing kept for the earlier
  // badge carries over.
  detail::Icon() = detail::IconState{false, window_hash, crc};
}

}  // namespace tolva::menu::testing
