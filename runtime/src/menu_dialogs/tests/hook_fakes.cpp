// The script hooks as the menus' tests see them: sounds and requests are
// recorded, and user 0's profile settings live in a map. The online menus'
// requests, which these menus never make, do nothing; the player is in the
// menus.
#include "dialog_fixture.h"

namespace tolva::testing {
HookRecord& Hooks() {
  static HookRecord record;
  return record;
}
}  // namespace tolva::testing

namespace tolva::script {

void PlayMenuSound(MenuSound sound) { testing::Hooks().sounds.push_back(sound); }
void GraphicsMenuClosed() { ++testing::Hooks().graphics_closed; }
void RequestBrightnessCalibration() { ++testing::Hooks().calibrations; }
void JoinSystemLinkPartyInRoom() {}
const char* TakeOnlineMenuNotice() { return nullptr; }
void RequestMatchmadeLobby(std::int32_t) {}
void RequestMatchInvite() {}
void RequestJournal() {}
Menus WhereInMenus() { return Menus::kMenu; }

bool ReadProfileSetting(std::uint32_t user, int id, std::uint32_t& value) {
  auto& profile = testing::Hooks().profile;
  auto it = profile.find(id);
  if (user != 0 || it == profile.end()) return false;
  value = it->second;
  return true;
}

bool WriteProfileSetting(std::uint32_t user, int id, std::uint32_t value) {
  auto& profile = testing::Hooks().profile;
  auto it = profile.find(id);
  if (user != 0 || it == profile.end()) return false;
  it->second = value;
  return true;
}

}  // namespace tolva::script
