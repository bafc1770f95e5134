#include "testing/menu_state.h"

#include <mutex>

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
    std::lock_guard lock(detail::g_menu_screens_mutex);
    detail::g_menu_screens.clear();
  }
  for (auto* index : {&detail::g_quit_option, &detail::g_options_option, &detail::g_versus_online_option,
                      &detail::g_bastion_online_option, &detail::g_prowl_online_option}) {
    index->store(-1);
  }
}

}  // namespace tolva::menu::testing
