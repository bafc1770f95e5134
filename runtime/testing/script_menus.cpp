// Its own object: only the tests that put the menus' hooks back link them.
#include <mutex>

#include "script/dispatcher.h"
#include "script/menu_hooks_state.h"
#include "script/state.h"
#include "testing/script_menus.h"

namespace tolva::script::testing {

void ForgetCampaignMenu() {
  // This flag is an atomic outside the guarded menu state, so it needs no lock.
  g_dlc_campaign_chosen.store(false);
  std::lock_guard lock(detail::g_campaign_menu_mutex);
  detail::g_campaign_menu = {};
}

// No lock is taken: each field is an atomic stored on its own, so a concurrent reader could see
// some of them reset and others not yet.
void ForgetFrontEndMenus() {
  detail::FrontEndMenus& menus = detail::g_front_end_menus;
  menus.quit_requested.store(false);
  menus.lists_show_done.store(false);
  menus.leave_sound_done.store(false);
  for (std::atomic<bool>& taken : menus.start_taken) taken.store(false);
}

void ForgetMenuSounds() {
  std::lock_guard lock(detail::g_menu_sounds_mutex);
  detail::g_menu_sounds = {};
}

void ForgetOptionsValues() {
  detail::OptionsValues& values = detail::g_options_values;
  values.rebuild_list_code.store(0);
  values.content_updates_checked.store(false);
  // Only the value-name code needs the mutex; the two atomics above do not.
  std::lock_guard lock(values.value_names_mutex);
  values.value_names_code.clear();
}

void ForgetPlayerInputs() {
  // Zero stands for a function not recognised yet.
  detail::g_engine_player_input.store(0);
  detail::g_dun_player_input.store(0);
}

}  // namespace tolva::script::testing
