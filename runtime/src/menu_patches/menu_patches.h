#pragma once
// The start-up rewrite of the game's coalesced menus, and where it placed the
// port's entries in the game's own menus.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "menu/coalesced.h"
#include "rex/cvar.h"

namespace rex {
class Runtime;
}

REX_DECLARE_FLAG(bool, menu_remove_unused);
REX_DECLARE_FLAG(bool, menu_coming_soon);
REX_DECLARE_FLAG(bool, dlc_campaign);

namespace tolva::menu {

inline constexpr const char* kPerfectAmmoMutatorClass = "DunGame.DunMutator";
inline constexpr const char* kLastEasyMutatorClass = "DunGame.DunMut_BigExplosions";
inline constexpr const char* kQuitLabel = "TolvaQuit";
inline constexpr const char* kVersusOnlineLabel = "TolvaVersusOnline";
inline constexpr const char* kBastionOnlineLabel = "TolvaBastionOnline";
inline constexpr const char* kProwlOnlineLabel = "TolvaProwlOnline";

// Each is -1 when the entry was not placed.
int MainMenuOptionsOption();
int MainMenuQuitOption();
// In the patched Versus menu every entry after this one stands one place lower.
int VersusOnlineOption();
int BastionOnlineOption();
int ProwlOnlineOption();
// The same two indexes under the names the script hooks know them by.
int SurvivalOnlineOption();
int HuntOnlineOption();

struct MenuOption {
  std::string label;
  std::string next;  // identifier of the screen it leads to
  bool disabled = false;
};

struct MenuScreen {
  std::string identifier;
  std::vector<MenuOption> options;
};

// A copy of the front-end menu definition the patches recorded; empty when
// the menus were not patched.
std::vector<MenuScreen> MenuScreens();

// The game's own names of two party options in one language.
struct PartyOptionNames {
  CoalescedString joinable;  // "PartyOptionJoinable"
  CoalescedString invite;    // "PartyOptionInvite"
};

// "MessageBoxErrorStrings" of an interface texts file: the Vastrel messages.
void PatchOnlineMessages(CoalescedSection& section, const std::string& language,
                         const PartyOptionNames& names);
// "UIScene_WhatsUp" of a game texts file: the show-id and join-by-code buttons.
void PatchManageInviteButtons(CoalescedSection& section, const std::string& language);
// "UIWidget_SmallPartyPanel": a shorter prefix where the title would not fit.
void PatchPartyPanelTitle(CoalescedSection& section, const std::string& language);

// Every menu and configuration change of the port applied to one bundle; the
// main menu's quit entry index, or -1 when the bundle has no main menu.
int PatchMenus(Coalesced& coalesced);

// The add-on's achievement icon textures listed in the game configuration;
// none until the content support sets its source.
void SetAchievementIconsSource(std::function<std::vector<std::string>()> source);

// Rewrites the game's coalesced files into the overlay folder and links them
// over the game's own; call before the game module launches.
void InstallMenuPatches(rex::Runtime* runtime);

}  // namespace tolva::menu
