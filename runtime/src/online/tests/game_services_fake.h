#pragma once
// For the online menus' tests: the game's services they call, recorded in
// place of the script hooks (which need the game).
#include <mutex>
#include <string>
#include <vector>

namespace tolva::online::testing {

// "PlayMenuSound(4)", "RequestMatchmadeLobby(15)", "RequestMatchInvite", ... in order.
std::vector<std::string> GameCalls();
void ClearGameCalls();
// What TakeOnlineMenuNotice hands out next (once); null for none.
void SetOnlineMenuNotice(const char* notice);

}  // namespace tolva::online::testing
