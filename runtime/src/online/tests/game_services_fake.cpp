#include "game_services_fake.h"

#include <cstdint>
#include <utility>

#include "script/script.h"

namespace tolva::online::testing {
namespace {
std::mutex g_mutex;
std::vector<std::string> g_calls;
const char* g_notice = nullptr;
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
void SetOnlineMenuNotice(const char* notice) {
  std::lock_guard lock(g_mutex);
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
}  // namespace tolva::script
