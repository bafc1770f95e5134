#pragma once
// For the online menus' tests: the game's services they call, recorded in
// place of the script hooks (which need the game).
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tolva::online::testing {

// "PlayMenuSound(4)", "RequestMatchmadeLobby(15)", "RequestMatchInvite", ... in order.
std::vector<std::string> GameCalls();
void ClearGameCalls();
// What TakeOnlineMenuNotice hands out next (once); null for none.
void SetOnlineMenuNotice(const char* notice);
// The 32 bits ReadProfileSetting gives for player 0's setting `id`; unset: not found.
void SetProfileSetting(int id, std::optional<std::uint32_t> bits);

}  // namespace tolva::online::testing
