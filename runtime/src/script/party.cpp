// The online party type and invites: the front end's party dialog, party
// panel and Manage/Invite scene fitted to Vastrel rooms, with the game's own
// System Link party underneath.
#include "log/log.h"
#include "script/party.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <spdlog/spdlog.h>

#include "menu/pc_options.h"
#include "menu/settings_writer.h"
#include "rex/cvar.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "script/calls.h"
#include "script/clock.h"
#include "script/hooks.h"
#include "script/party_state.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"
#include "script/vastrel.h"

namespace tolva::script {

namespace vastrel = rex::system::xam::vastrel;

// Turns the front end's joinable and invite-only parties into Vastrel rooms, while the guest's own
// functions still do the drawing and the transitions. A choice in the dialog stores the type and
// runs a guest function in place of the press; panel functions later run with their bytecode
// patched to show that type. Preparing the Manage/Invite heading finds the properties and the
// refresh call that the later toggle reuses. Opening join-by-code remembers the scene, and the
// browser step closes it. Guest functions are looked up by name at run time, and a missing one
// leaves its step undone.
std::atomic<int> g_online_party_type{-1};
std::atomic<bool> g_show_room_code{false};
std::atomic<bool> g_room_failed{false};
std::atomic<int> g_startup_party_type{-1};
std::atomic<int> g_pending_startup_party{0};

namespace detail {
ManageInviteHeading g_heading;
}  // namespace detail
using detail::g_heading;

namespace {

constexpr std::uint32_t kFrontEndPartyType = 0x3F1;
constexpr std::uint32_t kFrontEndTitleState = 0x3E8;
constexpr std::uint8_t kTitleScreenBit = 0x80;

// Bytecode tokens.
constexpr std::uint8_t kTokenInstanceVariable = 0x01;
constexpr std::uint8_t kTokenReturn = 0x04;
constexpr std::uint8_t kTokenNothing = 0x0B;
constexpr std::uint8_t kTokenLet = 0x0F;
constexpr std::uint8_t kTokenEndFunctionParams = 0x16;
constexpr std::uint8_t kTokenContext = 0x19;
constexpr std::uint8_t kTokenStringConst = 0x1F;
constexpr std::uint8_t kTokenByteConst = 0x24;
constexpr std::uint8_t kTokenUnicodeStringConst = 0x34;
constexpr std::uint8_t kTokenPrimitiveCast = 0x38;
constexpr std::uint8_t kCastByteToInt = 0x3A;
constexpr std::uint8_t kTokenEndOfScript = 0x53;
// The guest party types are 0, 1, 3 and 4, so a comparison patched to this value fails for each of
// them.
constexpr std::uint8_t kUnmatchable = 0xFF;

// Bounds the copy in PlayersHeading, whose length is read from guest memory.
constexpr std::size_t kMaxHeadingUnits = 128;
constexpr auto kToggleRepeat = std::chrono::milliseconds(300);

// The dialog's entries in order: the option value of each.
constexpr const char* kPartyOptionValues[] = {"joinable", "invite_only", "system_link", "local"};

LocalsArea g_transition_locals{64};
LocalsArea g_button_bar_locals{128};
LocalsArea g_join_locals{64};
// Guest address of ActionScript_CloseView, looked up when join-by-code opens. The later close has
// no function of that scene at hand to find it from.
std::atomic<std::uint32_t> g_manage_invite_close_view{0};

std::uint32_t OuterOf(const std::uint8_t* base, std::uint32_t object) {
  return LoadU32(base, object + kObjectOuter);
}

// Does nothing outside a room, so the paths to System Link and Local call it without checking.
void LeaveRoomForAnotherType() {
  if (!vastrel::InRoom()) return;
  Info("[Tolva online] Leaving the Vastrel room for another party type");
  vastrel::Leave();
}

// Returns false on every path: in live mode no guest function is run in place of the press. What
// this adds is a notice and a service check, or leaving the room.
bool ChooseInLiveMode(std::uint32_t item) {
  if (item == 0 || item == 1) {
    if (vastrel::LiveSignedIn()) return false;
    std::string refusal = vastrel::SignInRefusal();
    Info("[Tolva online] Not signed in to Live on Vastrel{}: no Live party",
         refusal.empty() ? std::string() : " (" + refusal + ")");
    if (!refusal.empty()) NoticeRefusal(refusal);
    vastrel::CheckService();
    return false;
  }
  LeaveRoomForAnotherType();
  return false;
}

// Returns true when a guest function was run in place of the press. Each check that can fail comes
// before the party type is stored, so a false return leaves g_online_party_type as it was.
bool ChooseInOnlineMode(PPCContext& ctx, std::uint8_t* base, std::uint32_t dialog_item_press,
                        std::uint32_t item) {
  // Guards the four-entry table. A negative index cast to unsigned is a huge number, so it stores
  // no setting and is then treated like the types without a room.
  if (item <= 3) {
    // A choice made by hand ends the start-up answer; GetPartyType is the game's own again.
    g_startup_party_type.store(-1);
    const char* value = kPartyOptionValues[item];
    if (rex::cvar::GetFlagByName("startup_party") != value) {
      menu::StoreControlsSetting("startup_party", value, true);
    }
  }
  if (item > 1) {
    LeaveRoomForAnotherType();
    return false;
  }
  if (!vastrel::ServiceReachable()) {
    vastrel::CheckService();
    return false;
  }
  std::string refusal = vastrel::SignInRefusal();
  if (!refusal.empty()) {
    Info("[Tolva online] Vastrel refused the sign-in ({}): no room", refusal);
    NoticeRefusal(refusal);
    return false;
  }
  g_room_failed.store(false);

  std::uint32_t cls = OuterOf(base, dialog_item_press);
  std::uint32_t transition = FindClassFunction(base, cls, "TransitionToLIVEParty");
  std::uint32_t close = FindClassFunction(base, cls, "ClosePartyOptions");
  if (transition == 0 || close == 0) {
    Warn("[Tolva online] TransitionToLIVEParty or ClosePartyOptions not found");
    return false;
  }
  // Taken before the branches below change the room or the type, so a missing block leaves both
  // untouched.
  std::uint32_t locals = g_transition_locals.Take(base);
  if (locals == 0) return false;

  vastrel::Status status = vastrel::GetStatus();
  // The dialog lists joinable first, but the guest numbers it second: entry 0 becomes 1
  // (kGuestJoinable) and entry 1 becomes 0 (kGuestInviteOnly). Larger entries have returned above.
  int type = static_cast<int>(item ^ 1);
  std::uint32_t run;
  if (status.host && vastrel::InRoom()) {
    // The host changes the type of the room it already has.
    g_online_party_type.store(type);
    vastrel::SetPartyType(item == 1 ? vastrel::PartyType::kInviteOnly : vastrel::PartyType::kJoinable);
    run = close;
  } else {
    // Written before the transition runs, so guest code that reads the scene's party type finds
    // the new one.
    rex::memory::Store<std::uint8_t>(base, ctx.r3.u32 + kFrontEndPartyType, static_cast<std::uint8_t>(type));
    g_online_party_type.store(type);
    g_show_room_code.store(false);
    run = transition;
  }
  RunInstead(ctx, base, run, locals);
  return true;
}

// --- Manage/Invite heading --------------------------------------------------

// The room code goes into the heading's markup only in the room-code form.
bool IsPlainCode(std::string_view code) {
  // An empty code passes too, but PlayersHeading has returned before asking about one. A character
  // such as '<' fails, since it could open a tag in the heading.
  for (char c : code) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

// The scene's own heading, then the room code (or its mask) in the accent colour.
std::u16string PlayersHeading(const std::uint8_t* base, std::uint32_t scene, std::uint32_t heading_property) {
  // HeadingCode takes this mutex as well, so callers let go of it before they call either
  // function.
  std::lock_guard lock(g_heading.mutex);
  // Read from the scene once and then kept, because HeadingCode writes the finished heading into
  // this same property. A second read would find the old code and its tags there and add another
  // pair.
  if (g_heading.players_heading.empty() && heading_property != 0) {
    std::uint32_t at = scene + LoadU32(base, heading_property + kPropertyOffset);
    std::uint32_t data = LoadU32(base, at);
    std::uint32_t count = LoadU32(base, at + 4);
    // The count includes the ending zero: 8 means 7 units, and 1 means an empty text. After an
    // empty text the cache is still empty, so the next call reads again.
    if (data != 0 && count >= 2) {
      std::uint32_t units = std::min<std::uint32_t>(count - 1, kMaxHeadingUnits);
      for (std::uint32_t i = 0; i < units; ++i) {
        auto unit = static_cast<char16_t>(rex::memory::Load<std::uint16_t>(base, data + 2 * i));
        g_heading.players_heading.push_back(unit);
      }
    }
  }
  vastrel::Status status = vastrel::GetStatus();
  if (status.state != vastrel::State::kConnected || status.code.empty()) return g_heading.players_heading;

  ManageInviteTexts texts = ManageInviteTextsFor(MenuLanguage());
  // A code that fails the check stays masked even when the player asks to see it.
  std::string shown = g_show_room_code.load() && IsPlainCode(status.code) ? status.code : "****-****";
  std::u16string heading = g_heading.players_heading;
  heading += u" <font color='#E3A63B'>(";
  heading += texts.lobby_id;
  heading += u": ";
  for (char c : shown) heading.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  heading += u")</font>";
  return heading;
}

// The label names what the press will do, so it is the opposite of the present state: while the
// code is shown, it offers to hide it.
std::u16string ShowIdButton() {
  ManageInviteTexts texts = ManageInviteTextsFor(MenuLanguage());
  return u"<Font:$ControllerFont>_</Font> " + (g_show_room_code.load() ? texts.hide_id : texts.show_id);
}

// Encodes one assignment to an object property: the tokens, a zero word, the property's address,
// then the text with a two-byte zero at its end. Addresses and UTF-16 units go in high byte first,
// so property 0x40123456 becomes 40 12 34 56.
void AppendTextAssignment(std::vector<std::uint8_t>& code, std::uint32_t property, const std::u16string& text) {
  code.insert(code.end(), {kTokenLet, kTokenInstanceVariable, 0, 0, 0, 0});
  for (int shift = 24; shift >= 0; shift -= 8) code.push_back(static_cast<std::uint8_t>(property >> shift));
  code.push_back(kTokenUnicodeStringConst);
  for (char16_t unit : text) {
    code.push_back(static_cast<std::uint8_t>(unit >> 8));
    code.push_back(static_cast<std::uint8_t>(unit));
  }
  code.insert(code.end(), {0, 0});
}

// Guest code that sets the heading and the button label (then runs `refresh`);
// cached by its texts for the run. 0 when it cannot be made.
std::uint32_t HeadingCode(std::uint8_t* base, const std::u16string& heading, const std::u16string& button,
                          const std::vector<std::uint8_t>& refresh) {
  std::lock_guard lock(g_heading.mutex);
  if (g_heading.heading_property == 0 || g_heading.lb_text_property == 0) return 0;
  // The zero keeps apart pairs that would otherwise join alike, such as AB with C and A with BC.
  // The mark below separates code with a refresh from code without. The refresh bytes need no
  // place in the key, as they are kept once found.
  std::u16string key = heading + u'\0' + button;
  if (!refresh.empty()) key += u'\x01';
  if (auto it = g_heading.code.find(key); it != g_heading.code.end()) return it->second;

  std::vector<std::uint8_t> code;
  AppendTextAssignment(code, g_heading.heading_property, heading);
  AppendTextAssignment(code, g_heading.lb_text_property, button);
  // Comes after both assignments, since it draws what they have stored.
  code.insert(code.end(), refresh.begin(), refresh.end());
  code.insert(code.end(), {kTokenReturn, kTokenNothing, kTokenEndOfScript});

  // The block stays allocated, because the cache hands its address out again for equal texts. A
  // failed allocation is not cached, so the next call tries again.
  std::uint32_t address = GuestHeapAlloc(static_cast<std::uint32_t>(code.size()));
  if (address == 0) return 0;
  std::memcpy(base + address, code.data(), code.size());
  g_heading.code.emplace(std::move(key), address);
  return address;
}

// The bytes of WidgetInitialized's call that puts the heading on screen
// (PartyList's refresh with "HeaderHtml"); empty when it is not there.
std::vector<std::uint8_t> HeadingRefreshCall(const std::uint8_t* base, std::uint32_t widget_initialized) {
  std::uint32_t code = LoadU32(base, widget_initialized + kStructBytecode);
  std::uint32_t size = BytecodeSize(base, widget_initialized);
  if (code == 0) return {};
  const std::uint8_t* bytes = base + code;
  static constexpr std::string_view kHeader = "HeaderHtml";

  // The literal is its token, ten letters and a zero, 12 bytes in all, hence the loop's bound.
  // Positions are 64-bit so that the sums cannot wrap for a 32-bit size.
  std::uint64_t at = UINT64_MAX;
  for (std::uint64_t i = 0; i + 12 <= size; ++i) {
    if (bytes[i] == kTokenStringConst && std::memcmp(bytes + i + 1, kHeader.data(), kHeader.size()) == 0 &&
        bytes[i + 11] == 0) {
      at = i;
      break;
    }
  }
  // The sentinel is tested first because adding to it would wrap. The next argument must be an
  // instance variable, one token and eight bytes from at + 12 to at + 20, so the search for the
  // end starts at at + 21.
  if (at == UINT64_MAX || at + 21 >= size || bytes[at + 12] != kTokenInstanceVariable) return {};

  std::uint64_t end = UINT64_MAX;
  for (std::uint64_t j = at + 21; j <= at + 25 && j < size; ++j) {
    if (bytes[j] == kTokenEndFunctionParams) {
      end = j;
      break;
    }
  }
  if (end == UINT64_MAX) return {};

  std::uint64_t lowest = at >= 63 ? at - 63 : 0;
  // Walks back to the start of the call, nearest byte first: with the literal at 100 it tries 99
  // down to 37. A context token could also be a plain data byte, so a zero word and a property
  // named PartyList must follow it.
  for (std::uint64_t s = at; s-- > lowest;) {
    if (bytes[s] != kTokenContext || bytes[s + 1] != kTokenInstanceVariable) continue;
    if (LoadU32(base, code + static_cast<std::uint32_t>(s) + 2) != 0) continue;
    std::uint32_t list = LoadU32(base, code + static_cast<std::uint32_t>(s) + 6);
    if (list == 0 || ObjectName(base, list) != "PartyList") continue;
    // Both ends are included, so the copy is one whole call that can stand after other statements.
    return std::vector<std::uint8_t>(bytes + s, bytes + end + 1);
  }
  return {};
}

}  // namespace

// A language number without its own case gets the English texts. The first text goes into the
// heading's markup unescaped, so it must hold no tag characters.
ManageInviteTexts ManageInviteTextsFor(std::uint32_t language) {
  switch (language) {
    case 2: return {u"ロビー ID", u"IDを表示", u"IDを非表示"};
    case 3: return {u"RAUM-ID", u"ID ANZEIGEN", u"ID AUSBLENDEN"};
    case 4: return {u"ID DU SALON", u"AFFICHER L'ID", u"MASQUER L'ID"};
    case 5: return {u"ID DE SALA", u"MOSTRAR ID", u"OCULTAR ID"};
    case 6: return {u"ID STANZA", u"MOSTRA ID", u"NASCONDI ID"};
    case 7: return {u"로비 ID", u"ID 표시", u"ID 숨기기"};
    case 8: return {u"大廳 ID", u"顯示 ID", u"隱藏 ID"};
    case 9: return {u"ID DA SALA", u"MOSTRAR ID", u"OCULTAR ID"};
    case 10: return {u"大厅 ID", u"显示 ID", u"隐藏 ID"};
    case 11: return {u"ID POKOJU", u"POKAŻ ID", u"UKRYJ ID"};
    case 12: return {u"ID ЛОББИ", u"ПОКАЗАТЬ ID", u"СКРЫТЬ ID"};
    case 100: return {u"ID MÍSTNOSTI", u"ZOBRAZIT ID", u"SKRÝT ID"};
    case 101: return {u"SZOBAAZONOSÍTÓ", u"AZONOSÍTÓ MEGJELENÍTÉSE", u"AZONOSÍTÓ ELREJTÉSE"};
    default: return {u"LOBBY ID", u"SHOW ID", u"HIDE ID"};
  }
}

bool InMainMenu(const std::uint8_t* base) {
  std::uint32_t scene = g_front_end_scene.load();
  // The scene is tested before its byte is read; with no scene the address would be a bare offset.
  return scene != 0 && g_front_end.load() && (LoadU8(base, scene + kFrontEndTitleState) & kTitleScreenBit) == 0;
}

// One block serves several calls, so take it again before each call instead of keeping the
// address.
std::uint32_t JoinLocals(std::uint8_t* base) { return g_join_locals.Take(base); }

// Live mode is tested first and decides alone if both modes are on. With neither on, the press is
// left untouched.
bool ChooseOnlinePartyType(PPCContext& ctx, std::uint8_t* base, std::uint32_t dialog_item_press) {
  bool live = LiveMode();
  if (!live && !OnlineMode()) return false;
  auto item = static_cast<std::uint32_t>(SmallParam(base, dialog_item_press, ctx.r4.u32, "Idx"));
  return live ? ChooseInLiveMode(item) : ChooseInOnlineMode(ctx, base, dialog_item_press, item);
}

// The host, and a player whose room is not connected yet, get their own stored choice. Outside a
// room the answer is -1 even if a choice is still stored.
int ShownOnlinePartyType() {
  int type = g_online_party_type.load();
  if (type < 0 || !vastrel::InRoom()) return -1;
  vastrel::Status status = vastrel::GetStatus();
  if (status.state == vastrel::State::kConnected && !status.host) {
    // A member shows the type of the host's room.
    return status.party_type == vastrel::PartyType::kInviteOnly ? kGuestInviteOnly : kGuestJoinable;
  }
  return type;
}

// Rewrites the function's party type comparisons for the length of one call. The party underneath
// is System Link (3), so to show type 1 the constant 1 becomes 3 and the old 3 becomes 0xFF; the
// branch written for type 1 is then the one taken. True means the function has already run; on
// false it has not, and its bytecode is as before.
bool RunWithOnlinePartyType(PPCContext& ctx, std::uint8_t* base, std::uint32_t function) {
  int chosen = ShownOnlinePartyType();
  if (chosen < 0) return false;
  std::uint32_t code = LoadU32(base, function + kStructBytecode);
  std::uint32_t size = BytecodeSize(base, function);
  if (code == 0) return false;

  // The comparisons of CurrPartyType with a byte constant: System Link's is
  // made unmatchable, the shown type's becomes System Link's.
  struct Change {
    std::uint32_t at;
    std::uint8_t was;
  };
  std::vector<Change> changes;
  // Tokens have no alignment, so every byte offset is tried. The pattern is 12 bytes: a zero word,
  // the property, the cast and its kind, the byte token and, at at + 11, the constant.
  for (std::uint64_t i = 0; i + 12 <= size; ++i) {
    auto at = code + static_cast<std::uint32_t>(i);
    if (LoadU32(base, at) != 0) continue;
    std::uint32_t property = LoadU32(base, at + 4);
    if (property == 0 || LoadU8(base, at + 8) != kTokenPrimitiveCast || LoadU8(base, at + 9) != kCastByteToInt ||
        LoadU8(base, at + 10) != kTokenByteConst) {
      continue;
    }
    if (ObjectName(base, property) != "CurrPartyType") continue;
    std::uint8_t value = LoadU8(base, at + 11);
    if (value == kGuestSystemLink) {
      changes.push_back({at + 11, value});
      base[at + 11] = kUnmatchable;
    } else if (value == chosen) {
      changes.push_back({at + 11, value});
      base[at + 11] = kGuestSystemLink;
    }
  }
  auto put_back = [&] {
    for (const Change& change : changes) base[change.at] = change.was;
  };
  // One constant for System Link and one for the shown type make two. With another count the
  // function does not have the expected form, so the changes are undone before it runs.
  if (changes.size() != 2) {
    put_back();
    Warn("[Tolva online] {} is not as expected ({} party type constants changed); it shows System Link",
         ObjectName(base, function), changes.size());
    return false;
  }
  __imp__sub_822DF9E0(ctx, base);
  // The patch sits in the function's own bytecode, which later calls run too, so it must not
  // outlast this call.
  put_back();
  if (ObjectName(base, function) == "UpdatePanelTitle") g_party_panel_title_type.store(chosen);
  return true;
}

void PrepareManageInviteHeading(PPCContext& ctx, std::uint8_t* base, std::uint32_t widget_initialized) {
  std::uint32_t cls = OuterOf(base, widget_initialized);
  std::uint32_t heading_property;
  {
    std::lock_guard lock(g_heading.mutex);
    // A lookup that gave 0 is tried again at the next opening; a found property is kept.
    if (g_heading.heading_property == 0) g_heading.heading_property = FindClassFunction(base, cls, "CurrentGameTitle");
    if (g_heading.lb_text_property == 0) {
      g_heading.lb_text_property = FindClassFunction(base, cls, "InviteDunmereButtonActive");
    }
    if (g_heading.refresh.empty()) g_heading.refresh = HeadingRefreshCall(base, widget_initialized);
    heading_property = g_heading.heading_property;
  }
  g_show_room_code.store(false);
  // No refresh is added here, because the function being prepared contains that call itself.
  std::uint32_t code = HeadingCode(base, PlayersHeading(base, ctx.r3.u32, heading_property), ShowIdButton(), {});
  if (code != 0) RunCode(ctx, base, code);
}

void ToggleRoomCode(PPCContext& ctx, std::uint8_t* base, std::uint32_t invite_dunmere_players) {
  std::int64_t now =
      std::chrono::duration_cast<std::chrono::milliseconds>(Now().time_since_epoch()).count();
  // After an accepted press at 1000 ms, one at 1299 is dropped and one at 1300 counts. A dropped
  // press does not extend the wait. The flag is needed because the stored time means nothing
  // before the first press.
  if (g_heading.toggled_once.load() && now - g_heading.last_toggle_ms.load() < kToggleRepeat.count()) return;
  g_heading.toggled_once.store(true);
  g_heading.last_toggle_ms.store(now);
  g_show_room_code.store(!g_show_room_code.load());

  std::vector<std::uint8_t> refresh;
  std::uint32_t heading_property;
  {
    std::lock_guard lock(g_heading.mutex);
    refresh = g_heading.refresh;
    heading_property = g_heading.heading_property;
  }
  std::uint32_t refresh_bar =
      FindClassFunction(base, OuterOf(base, invite_dunmere_players), "RefreshButtonBarAndPlayerOptions");
  std::uint32_t code = 0;
  if (!refresh.empty()) {
    code = HeadingCode(base, PlayersHeading(base, ctx.r3.u32, heading_property), ShowIdButton(), refresh);
  }
  if (refresh.empty() || code == 0 || refresh_bar == 0) {
    Warn("[Tolva online] Manage/Invite's heading cannot be refreshed");
    return;
  }
  // The new texts are stored and drawn first, so the button bar's refresh afterwards finds the new
  // label.
  RunCode(ctx, base, code);
  std::uint32_t locals = g_button_bar_locals.Take(base);
  if (locals == 0) return;
  RunInstead(ctx, base, refresh_bar, locals);
}

void OpenJoinByCode(PPCContext& ctx, std::uint8_t* base, std::uint32_t invite_live_party) {
  // Both values are stored before the handler runs, so a join that it starts can find the scene to
  // close.
  g_manage_invite_close_view.store(FindClassFunction(base, OuterOf(base, invite_live_party), "ActionScript_CloseView"));
  g_manage_invite_scene.store(ctx.r3.u32);
  std::function<void()> handler = JoinByCodeHandler();
  Info("[Tolva online] Opening Join by code");
  if (handler) handler();
}

void CloseManageInviteForJoin(PPCContext& ctx, std::uint8_t* base) {
  // Forgets the scene as it is read, so a second call does nothing until join-by-code is opened
  // again.
  std::uint32_t scene = g_manage_invite_scene.exchange(0);
  std::uint32_t close = g_manage_invite_close_view.load();
  if (scene == 0 || close == 0) return;
  std::uint32_t locals = JoinLocals(base);
  if (locals == 0) return;
  std::uint32_t cls = LoadU32(base, scene + kObjectClass);
  if (cls == 0 || ObjectName(base, cls) != "UIScene_WhatsUp") return;  // gone or reused
  RunOnObject(ctx, base, scene, close, locals);
}

void OpenSystemLinkBrowserForJoin(PPCContext& ctx, std::uint8_t* base) {
  std::uint32_t front_end = g_front_end_scene.load();
  if (front_end == 0) return;  // the request waits for the front end
  // The exchange uses the request up, so it comes after the test for the front end.
  if (!g_open_browser.exchange(false)) return;
  CloseManageInviteForJoin(ctx, base);

  vastrel::Status status = vastrel::GetStatus();
  // The type comes from the room being joined and replaces an earlier choice by this player.
  g_online_party_type.store(status.party_type == vastrel::PartyType::kInviteOnly ? kGuestInviteOnly : kGuestJoinable);
  g_show_room_code.store(false);

  std::uint32_t front_end_class = g_front_end_class.load();
  std::uint32_t attempt =
      front_end_class == 0 ? 0 : FindClassFunction(base, front_end_class, "AttemptSystemLinkTransition");
  // Taken after the scene's close, which used the same shared block.
  std::uint32_t locals = JoinLocals(base);
  if (attempt == 0 || locals == 0) {
    Warn("[Tolva online] AttemptSystemLinkTransition not found; the System Link browser does not open");
    g_join_searches.store(0);
    return;
  }
  Info("[Tolva online] Opening the System Link browser to join the room's party");
  RunOnObject(ctx, base, front_end, attempt, locals);
}


}  // namespace tolva::script
