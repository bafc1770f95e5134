/*
 * Holds what menu patching leaves behind: the option indexes as atomics, -1 until a patch stores a
 * position, and a mutex-guarded list of the screens. RecordMenuScreens fills that list from a
 * section, and the getters below read the shared state without touching the bundle. The flags
 * declared here are read by PatchMenuStructure to choose its edits.
 */
#include <mutex>

#include "menu_patches/menu_patch_parts.h"

REX_DEFINE_FLAG(bool, menu_remove_unused, true, "Tolva/Menu",
                "Remove main menu options that cannot work (event calendar, Marketplace), in the main menu "
                "and in the menu of a player who joined another's party");
REX_DEFINE_FLAG(bool, menu_coming_soon, true, "Tolva/Menu",
                "Grey out online options and mark them \"(coming soon)\"");
REX_DEFINE_FLAG(bool, dlc_campaign, false, "Tolva/DLC",
                "Ashen Veil is installed and Tolva's script patch for it is mounted: the campaign menu's DLC "
                "option opens it (set by the launcher)");

namespace tolva::menu {
namespace detail {

std::atomic<int> g_quit_option{-1};
std::atomic<int> g_options_option{-1};
std::atomic<int> g_versus_online_option{-1};
std::atomic<int> g_bastion_online_option{-1};
std::atomic<int> g_prowl_online_option{-1};
std::mutex g_menu_screens_mutex;
std::vector<MenuScreen> g_menu_screens;

// Parses outside the lock and holds it just for the swap, so a reader gets either the old list or
// the new one. A value whose list cannot be split is skipped, and a section without usable screens
// leaves an empty list.
void RecordMenuScreens(const CoalescedSection& section) {
  static const std::u16string disabled = U16("bIsDisabled=true");
  std::vector<MenuScreen> screens;
  for (const CoalescedKey& key : section.keys) {
    if (key.name.Ascii() != "AllOptions") continue;
    std::optional<OptionList> list = SplitList(key.value.text);
    if (!list) continue;
    MenuScreen screen{EntryValue(key.value.text, "Identifier"), {}};
    for (const std::u16string& entry : list->entries) {
      // The disabled test looks for the exact text that DisableEntry writes, so recording has to
      // follow the edits.
      screen.options.push_back({EntryValue(entry, "Label"), EntryValue(entry, "Next"),
                                entry.find(disabled) != std::u16string::npos});
    }
    screens.push_back(std::move(screen));
  }
  std::lock_guard lock(g_menu_screens_mutex);
  g_menu_screens = std::move(screens);
}

}  // namespace detail

// The copy is made under the lock, so a caller can keep it while the list is replaced.
std::vector<MenuScreen> MenuScreens() {
  std::lock_guard lock(detail::g_menu_screens_mutex);
  return detail::g_menu_screens;
}

int MainMenuQuitOption() { return detail::g_quit_option.load(); }
int MainMenuOptionsOption() { return detail::g_options_option.load(); }
int VersusOnlineOption() { return detail::g_versus_online_option.load(); }
int BastionOnlineOption() { return detail::g_bastion_online_option.load(); }
int ProwlOnlineOption() { return detail::g_prowl_online_option.load(); }
// Survival and Hunt have no index of their own and share the row of Bastion and Prowl.
int SurvivalOnlineOption() { return BastionOnlineOption(); }
int HuntOnlineOption() { return ProwlOnlineOption(); }

}  // namespace tolva::menu
