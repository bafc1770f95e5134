// What the port's own menus and the program that embeds the game exchange
// with the script hooks: the registered handlers, the requests the menus
// post for a later tick, the notices the hooks leave for them, where the
// player is in the game's menus and the player's profile settings. Also the
// online-mode tests, the guest's question whether everyone may play online
// and the logging wrapper of the guest's fatal error handler.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "rex/sdk_flags.h"
#include "script/dispatcher.h"
#include "script/hooks.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"

// Makes the guest's own handler callable as __imp__sub_82319958 from the logging wrapper that
// takes its place.
REX_GUEST_IMPORT(sub_82319958);  // the guest's fatal error handler

namespace tolva::script {

// Requests are flags, not queues: the script thread takes each with an exchange, so several posts
// before one tick are carried out once.
std::atomic<bool> g_calibration_request{false};
std::atomic<bool> g_graphics_closed{false};
// Holds a playlist number, with -1 for no request.
std::atomic<int> g_menu_lobby_request{-1};
std::atomic<bool> g_menu_invite_request{false};
std::atomic<bool> g_menu_journal_request{false};
std::atomic<OnlineMenuNotice> g_online_menu_notice{OnlineMenuNotice::kNoNotice};

namespace {

constexpr std::uint32_t kFrontEndTitleFlag = 0x3E8;  // byte of UIScene_FrontEnd
constexpr std::uint8_t kTitleScreenBit = 0x80;

// The guest's profile-setting records.
constexpr std::uint32_t kSettingId = 4;
constexpr std::uint32_t kSettingValue = 12;
// Strides tried in this order for the records. Each is at least 20 bytes, so the 4-byte value at
// offset 12 lies inside the record.
constexpr std::array<std::uint32_t, 3> kSettingRecordSizes = {24, 20, 28};
// A larger count is taken as a sign that the memory read is not the settings array.
constexpr std::uint32_t kMaxSettings = 1024;
constexpr std::uint32_t kMaxSettingId = 100000;
constexpr std::uint32_t kKnownSettingId = 368;  // every profile has it

// The handler slots: set by the embedding program, copied out by the hooks.
struct Handlers {
  // An empty function in a slot means that no handler is registered.
  std::function<void()> quit;
  std::function<void()> restart;
  std::function<void()> local_coop;
  std::function<void()> connection;
  std::function<void()> graphics_menu;
  std::function<void(int)> versus_online;
  std::function<void()> join_by_code;
  std::function<void(ControlsMenu)> controls_menu;
};

// Guards every slot of g_handlers, not just quit.
std::mutex g_quit_mutex;
Handlers g_handlers;

// Works on any slot through a member pointer; setting an empty function unregisters the handler.
template <typename F>
void SetSlot(F Handlers::*slot, F handler) {
  F old;
  {
    std::lock_guard lock(g_quit_mutex);
    old = std::exchange(g_handlers.*slot, std::move(handler));
  }
  // The previous function is destroyed outside the lock: it may own state
  // whose destructor registers handlers again.
}

// Returns a copy so that the caller runs the handler without the lock. A handler may then register
// handlers itself without deadlock, and one that has just been replaced may still run from an
// earlier copy.
template <typename F>
F CopySlot(F Handlers::*slot) {
  std::lock_guard lock(g_quit_mutex);
  return g_handlers.*slot;
}

std::mutex g_refusal_notice_mutex;
std::string g_refusal_notice;

bool NetworkOnline() { return FLAGS_network_mode_storage_() == "online"; }

// The guest address of the value of profile setting `id` of `user`; 0 when
// it cannot be found. `base` gets the guest memory base the dispatcher saw.
std::uint32_t ProfileSettingAddress(std::uint32_t user, int id, std::uint8_t*& base) {
  base = g_guest_base.load();
  // Checked before user is used as an index into g_player_controllers.
  if (user >= static_cast<std::uint32_t>(kMaxUsers)) return 0;
  std::uint32_t controller = g_player_controllers[user].load();
  if (base == nullptr || controller == 0) return 0;

  std::lock_guard lock(MouseLookMutex());
  // The same property name is looked up on two objects: on the controller it leads to the settings
  // object, and on that object to the array. The class passed along tells the two lookups apart.
  auto field = [base](std::uint32_t object) -> std::int32_t {
    return CachedOffsetLocked(base, LoadU32(base, object + kObjectClass), Slot::kProfileSettings,
                              "ProfileSettings");
  };
  std::int32_t settings_at = field(controller);
  if (settings_at < 0) return 0;
  std::uint32_t settings = LoadU32(base, controller + static_cast<std::uint32_t>(settings_at));
  // Also catches a null reference.
  if (settings < kFirstObjectAddress) return 0;
  std::int32_t array_at = field(settings);
  if (array_at < 0) return 0;
  std::uint32_t array = settings + static_cast<std::uint32_t>(array_at);
  // The array starts with the address of its records, followed by their count at offset 4.
  std::uint32_t data = LoadU32(base, array);
  std::uint32_t count = LoadU32(base, array + 4);
  if (data < kFirstObjectAddress || count < 1 || count > kMaxSettings) return 0;

  // The record size is found by trial: a stride fits when every id read with it is below
  // kMaxSettingId and kKnownSettingId is among them. With stride 24 the first ids are read at data
  // + 4, + 28 and + 52, with stride 20 at + 4, + 24 and + 44.
  for (std::uint32_t size : kSettingRecordSizes) {
    bool plausible = true;
    bool known = false;
    for (std::uint32_t i = 0; i < count && plausible; ++i) {
      std::uint32_t setting = LoadU32(base, data + i * size + kSettingId);
      plausible = setting < kMaxSettingId;
      known = known || setting == kKnownSettingId;
    }
    if (!plausible || !known) continue;
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint32_t record = data + i * size;
      // For the third record at stride 24, the record is at data + 48, its id at + 52 and the
      // returned address is data + 60.
      if (LoadU32(base, record + kSettingId) == static_cast<std::uint32_t>(id)) return record + kSettingValue;
    }
    // Once a stride fits, a missing id is final; another stride would read fields of other records
    // as ids.
    return 0;
  }
  return 0;
}

}  // namespace

void SetQuitHandler(std::function<void()> handler) { SetSlot(&Handlers::quit, std::move(handler)); }
void SetRestartHandler(std::function<void()> handler) { SetSlot(&Handlers::restart, std::move(handler)); }
void SetLocalCoopHandler(std::function<void()> handler) { SetSlot(&Handlers::local_coop, std::move(handler)); }
void SetConnectionHandler(std::function<void()> handler) { SetSlot(&Handlers::connection, std::move(handler)); }
void SetGraphicsMenuHandler(std::function<void()> handler) {
  SetSlot(&Handlers::graphics_menu, std::move(handler));
}
void SetVersusOnlineHandler(std::function<void(int)> handler) {
  SetSlot(&Handlers::versus_online, std::move(handler));
}
void SetJoinByCodeHandler(std::function<void()> handler) { SetSlot(&Handlers::join_by_code, std::move(handler)); }
void SetControlsMenuHandler(std::function<void(ControlsMenu)> handler) {
  SetSlot(&Handlers::controls_menu, std::move(handler));
}

// The getters may return an empty function, and calling that throws std::bad_function_call, so
// test it first.
std::function<void()> QuitHandler() { return CopySlot(&Handlers::quit); }
std::function<void()> RestartHandler() { return CopySlot(&Handlers::restart); }
std::function<void()> LocalCoopHandler() { return CopySlot(&Handlers::local_coop); }
std::function<void()> ConnectionHandler() { return CopySlot(&Handlers::connection); }
std::function<void()> GraphicsMenuHandler() { return CopySlot(&Handlers::graphics_menu); }
std::function<void(int)> VersusOnlineHandler() { return CopySlot(&Handlers::versus_online); }
std::function<void()> JoinByCodeHandler() { return CopySlot(&Handlers::join_by_code); }
std::function<void(ControlsMenu)> ControlsMenuHandler() { return CopySlot(&Handlers::controls_menu); }

void RequestBrightnessCalibration() { g_calibration_request.exchange(true); }
void GraphicsMenuClosed() { g_graphics_closed.exchange(true); }
// A later post replaces a playlist that has not been taken yet, and a negative one counts as no
// request.
void RequestMatchmadeLobby(std::int32_t playlist) { g_menu_lobby_request.exchange(playlist); }
void RequestMatchInvite() { g_menu_invite_request.exchange(true); }
void RequestJournal() { g_menu_journal_request.exchange(true); }

void JoinSystemLinkPartyInRoom() {
  if (FLAGS_vastrel_live_storage_()) return;
  // Stored before the browser flag, so that a hook which sees the flag also finds the search
  // count.
  g_join_searches.store(4);
  g_open_browser.exchange(true);
}

// Reading uses up the notice. The texts are string literals, so the caller need not copy or free
// them; nullptr means there is nothing to tell.
const char* TakeOnlineMenuNotice() {
  switch (g_online_menu_notice.exchange(OnlineMenuNotice::kNoNotice)) {
    case OnlineMenuNotice::kJoinFailedNotice:
      return "join_failed";
    case OnlineMenuNotice::kRoomClosedNotice:
      return "room_closed";
    default:
      return nullptr;
  }
}

// Leaves the stored text empty, so each refusal is handed out once and an empty result means there
// was none.
std::string TakeRefusalNotice() {
  std::lock_guard lock(g_refusal_notice_mutex);
  return std::exchange(g_refusal_notice, {});
}

void NoticeRefusal(const std::string& refusal) {
  std::lock_guard lock(g_refusal_notice_mutex);
  // Only the latest refusal is kept; one not yet taken is overwritten.
  g_refusal_notice = refusal;
}

Menus WhereInMenus() {
  bool options_open = g_options_open.load();
  if (!g_front_end.load()) return g_paused.load() || options_open ? Menus::kMenu : Menus::kPlaying;
  // Tested before the title flag, so options opened over the title screen count as a menu.
  if (options_open) return Menus::kMenu;
  std::uint8_t* base = g_guest_base.load();
  std::uint32_t scene = g_front_end_scene.load();
  // Without guest memory or a scene the title flag cannot be read, and the answer falls back to
  // kMenu.
  if (base != nullptr && scene != 0 &&
      (rex::memory::Load<std::uint8_t>(base, scene + kFrontEndTitleFlag) & kTitleScreenBit) != 0) {
    return Menus::kTitleScreen;
  }
  return Menus::kMenu;
}

// On false, value is left untouched, so a caller can preset a default.
bool ReadProfileSetting(std::uint32_t user, int id, std::uint32_t& value) {
  std::uint8_t* base = nullptr;
  std::uint32_t at = ProfileSettingAddress(user, id, base);
  if (at == 0) return false;
  value = LoadU32(base, at);
  return true;
}

// Changes a record that already exists in guest memory; a setting the profile lacks is not added
// and gives false.
bool WriteProfileSetting(std::uint32_t user, int id, std::uint32_t value) {
  std::uint8_t* base = nullptr;
  std::uint32_t at = ProfileSettingAddress(user, id, base);
  if (at == 0) return false;
  StoreU32(base, at, value);
  return true;
}

// OnlineMode and LiveMode are never both true: the live flag splits the online network mode
// between them, and in any other mode both are false.
bool OnlineMode() { return NetworkOnline() && !FLAGS_vastrel_live_storage_(); }
bool LiveMode() { return NetworkOnline() && FLAGS_vastrel_live_storage_(); }

// Returns false outside both online modes, with nothing written. Otherwise the answer is 1, stored
// where r5 points; an r5 of 0 skips the store but still returns true.
bool AnswerCanPlayOnline(PPCContext& ctx, std::uint8_t* base) {
  if (!OnlineMode() && !LiveMode()) return false;
  if (ctx.r5.u32 != 0) StoreU32(base, ctx.r5.u32, 1);
  return true;
}

}  // namespace tolva::script

REX_GUEST_FUNCTION(sub_82319958) {
  using tolva::script::GuestText;
  spdlog::logger* log = rex::log::core();
  // Tested first so that the four guest texts are not built when the message would be dropped.
  if (log != nullptr && log->should_log(spdlog::level::err)) {
    log->error("[Tolva] fatal error handler: r3 '{}' r4 '{}' r5 '{}' r6 '{}' (lr {:08X})",
               GuestText(base, ctx.r3.u32), GuestText(base, ctx.r4.u32), GuestText(base, ctx.r5.u32),
               GuestText(base, ctx.r6.u32), ctx.lr.u32);
  }
  // Runs last, because a fatal error handler may not return, and whether or not anything was
  // logged.
  __imp__sub_82319958(ctx, base);
}
