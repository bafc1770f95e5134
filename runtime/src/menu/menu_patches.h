#pragma once
// Where the menu patches placed the port's entries in the game's own menus.
#include <string>
#include <vector>

#include "rex/cvar.h"

REX_DECLARE_FLAG(bool, menu_remove_unused);

namespace tolva::menu {

// Each is -1 when the entry was not placed.
int MainMenuOptionsOption();
int MainMenuQuitOption();
// In the patched Versus menu every entry after this one stands one place lower.
int VersusOnlineOption();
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

}  // namespace tolva::menu
