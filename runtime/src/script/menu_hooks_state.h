#pragma once
// What the hooks of the front end and its menus keep from one call to the
// next, one struct a file, so that it can be put back as at start-up.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "script/script.h"
#include "script/state.h"

namespace tolva::script::detail {

// The campaign menu (campaign.cpp), behind g_campaign_menu_mutex.
struct SaveSlotLayout {
  std::uint32_t ui_manager = 0;
  std::int32_t slots = -1;
  bool fixed_array = false;
  std::uint32_t count = 0;
  std::uint32_t element_size = 0;
  std::uint32_t chapter = 0;
  std::uint32_t contains_word = 0;
  std::uint32_t contains_mask = 0;
  bool valid = false;
};
struct ActListBuild {
  std::uint32_t widget = 0;
  std::uint32_t widget_class = 0;
  std::uint32_t function = 0;
  std::int32_t page_id = -1;
};
struct CampaignMenu {
  SaveSlotLayout save_slots;  // learnt from the UI manager Continue ran on
  ActListBuild act_list;      // the main menu's last ConstructActList
  bool difficulty_logged = false;
};
extern std::mutex g_campaign_menu_mutex;
extern CampaignMenu g_campaign_menu;

// The front-end menus (front_end_menus.cpp).
struct FrontEndMenus {
  std::atomic<bool> quit_requested{false};
  std::atomic<bool> lists_show_done{false};   // Callback_MenuOptionSelected patched
  std::atomic<bool> leave_sound_done{false};  // the video category's leave sound patched
  // A player's Start press taken as a menu key, so its release is taken too.
  std::array<std::atomic<bool>, kMaxUsers> start_taken{};
};
extern FrontEndMenus g_front_end_menus;

// The port's menu sounds (menu_sounds.cpp).
struct MenuSounds {
  std::vector<MenuSound> queue;  // behind g_menu_sounds_mutex: requested from any thread
  // Guest thread only.
  std::uint32_t sound_event_function = 0;
  int last_name = -1;
  std::int64_t last_at = 0;
};
extern std::mutex g_menu_sounds_mutex;
extern MenuSounds g_menu_sounds;

// The port's options in the game's list (options_values.cpp).
struct OptionsValues {
  std::atomic<std::uint32_t> rebuild_list_code{0};  // guest bytecode; 0 not made yet
  std::atomic<bool> content_updates_checked{false};
  std::mutex value_names_mutex;
  std::map<std::u16string, std::uint32_t> value_names_code;  // by the names, behind value_names_mutex
};
extern OptionsValues g_options_values;

}  // namespace tolva::script::detail
