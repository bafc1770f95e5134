#pragma once
// What the script hooks offer the rest of the game program.
#include <cstdint>
#include <functional>
#include <string>

#include "rex/cvar.h"

// Options of the script hooks (their values are read at the moment of use).
REX_DECLARE_FLAG(bool, script_trace);
REX_DECLARE_FLAG(std::string, script_trace_args);
REX_DECLARE_FLAG(std::string, script_dump_classes);
REX_DECLARE_FLAG(bool, script_dump_code);
REX_DECLARE_FLAG(bool, online_idle_kick);
REX_DECLARE_FLAG(bool, kitobj059);  // the game's own host migration
REX_DECLARE_FLAG(std::string, vastrel_join_code);
REX_DECLARE_FLAG(std::string, startup_party);

namespace tolva::script {

// Which of the port's controls menus a handler opens.
enum class ControlsMenu : int { kKeyboardMouse = 0, kController = 1 };

// Handlers of the program that embeds the game, called on the guest's script
// thread when the player picks one of the port's menus in the game's own
// menus, or chooses to quit or restart. An empty function clears the slot.
void SetQuitHandler(std::function<void()> handler);
void SetRestartHandler(std::function<void()> handler);
void SetLocalCoopHandler(std::function<void()> handler);
void SetConnectionHandler(std::function<void()> handler);
void SetGraphicsMenuHandler(std::function<void()> handler);
// 0 Versus, 1 the wave-survival mode, 2 the hunt mode.
void SetVersusOnlineHandler(std::function<void(int)> handler);
void SetJoinByCodeHandler(std::function<void()> handler);
void SetControlsMenuHandler(std::function<void(ControlsMenu)> handler);

// Requests of the port's menus, from any thread; each returns at once and is
// carried out on a later tick of the game's script. A second post before then
// changes nothing, except that the later playlist wins.
void RequestBrightnessCalibration();
void GraphicsMenuClosed();
void RequestMatchmadeLobby(std::int32_t playlist);
void RequestMatchInvite();
void RequestJournal();
// Without the Vastrel live service: opens the System Link browser and joins
// the first party it finds.
void JoinSystemLinkPartyInRoom();

// "join_failed", "room_closed" or null; each notice is handed out once.
const char* TakeOnlineMenuNotice();
// The service's last refusal of the sign-in, handed out once; empty for none.
std::string TakeRefusalNotice();
void NoticeRefusal(const std::string& refusal);

enum class Menus : int { kPlaying = 0, kTitleScreen = 1, kMenu = 2 };
Menus WhereInMenus();
// Setting `id` of local player `user` (0 to 3); false when it cannot be found.
bool ReadProfileSetting(std::uint32_t user, int id, std::uint32_t& value);
bool WriteProfileSetting(std::uint32_t user, int id, std::uint32_t value);

// A sound of the game's own menus, for the port's menus.
enum class MenuSound : int {
  kUp = 0,
  kDown = 1,
  kLeft = 2,
  kRight = 3,
  kAccept = 4,
  kBack = 5,
  kOpen = 6,
  kClose = 7,
  kSliderLeft = 8,
  kSliderRight = 9,
};
// Queues the sound (at most four wait; more are dropped) for player one's
// next tick, which plays it through the game's menu sound theme. Any thread.
void PlayMenuSound(MenuSound sound);

// Registers the debug-script commands that know the game, once at start-up
// before any script runs.
void RegisterDebugScriptActions();

// The guest class dump of the debug tools. The first call starts the dump
// once for the run (`class_names` names the classes, `with_code` adds their
// bytecode); later calls do nothing.
void StartClassDump(const std::uint8_t* base, std::string class_names, bool with_code);
// While the dump runs, records the guest class `cls` once for it; otherwise nothing.
void NoteClass(std::uint32_t cls);

}  // namespace tolva::script
