/*
 * Implements the script functions the online menus call, without a game: requests are appended as
 * text to one call list, while the menu notice and the profile settings are served from values a
 * test set beforehand. One mutex guards that state. It is global to the process and lives on from
 * test to test, so a test has to clear what it recorded or set.
 */
#include "game_services_fake.h"

#include <cstdint>
#include <utility>

#include <map>

#include "script/script.h"

namespace tolva::online::testing {
namespace {
std::mutex g_mutex;
std::vector<std::string> g_calls;
const char* g_notice = nullptr;
std::map<int, std::uint32_t> g_profile;
// Takes g_mutex itself, and std::mutex is not recursive, so a caller that already holds the lock
// would deadlock here.
void Note(std::string call) {
  std::lock_guard lock(g_mutex);
  g_calls.push_back(std::move(call));
}
}  // namespace

std::vector<std::string> GameCalls() {
  std::lock_guard lock(g_mutex);
  return g_calls;
}
void ClearGameCalls() {
  std::lock_guard lock(g_mutex);
  g_calls.clear();
}
void SetProfileSetting(int id, std::optional<std::uint32_t> bits) {
  std::lock_guard lock(g_mutex);
  if (bits) {
    g_profile[id] = *bits;
  } else {
    g_profile.erase(id);
  }
}
void SetOnlineMenuNotice(const char* notice) {
  std::lock_guard lock(g_mutex);
  // Keeps the pointer and not a copy, so the text has to stay alive until TakeOnlineMenuNotice has
  // handed it out and the menu is done with it.
  g_notice = notice;
}

}  // namespace tolva::online::testing

namespace tolva::script {
using online::testing::Note;
void PlayMenuSound(MenuSound sound) { Note("PlayMenuSound(" + std::to_string(static_cast<int>(sound)) + ")"); }
void JoinSystemLinkPartyInRoom() { Note("JoinSystemLinkPartyInRoom"); }
const char* TakeOnlineMenuNotice() {
  std::lock_guard lock(online::testing::g_mutex);
  return std::exchange(online::testing::g_notice, nullptr);
}
void RequestMatchmadeLobby(std::int32_t playlist) { Note("RequestMatchmadeLobby(" + std::to_string(playlist) + ")"); }
void RequestMatchInvite() { Note("RequestMatchInvite"); }
void RequestJournal() { Note("RequestJournal"); }
Menus WhereInMenus() { return Menus::kMenu; }
bool ReadProfileSetting(std::uint32_t user, int id, std::uint32_t& value) {
  std::lock_guard lock(online::testing::g_mutex);
  auto it = online::testing::g_profile.find(id);
  // A user other than 0 fails even when the id is stored, and value is then left as the caller had
  // it.
  if (user != 0 || it == online::testing::g_profile.end()) return false;
  value = it->second;
  return true;
}
}  // namespace tolva::script
