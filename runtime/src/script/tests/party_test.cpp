// The online party type, the party panel's shown type, the Manage/Invite
// scene's heading and buttons, and the System Link browser that joins a room.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "script/clock.h"
#include "script/hooks.h"
#include "script/party.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script_fixture.h"
#include "testing/online_state.h"
#include "testing/script_clock.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The script globals used here are process-wide atomics, so a value left by one test would be seen
// by the next. The fixture clears them both before and after a test, and the destructor also
// releases the clock, which a test may have held.
class PartyTest : public ScriptTest {
 protected:
  PartyTest() { Reset(); }
  ~PartyTest() override {
    Reset();
    script::testing::ReleaseClock();
  }
  // For the three type globals -1 means that no type is set, because 0 is a real one (invite
  // only). The refusal notice is taken and dropped at the end, so a notice left by an earlier test
  // cannot be mistaken for a new one.
  static void Reset() {
    script::g_online_party_type.store(-1);
    script::g_show_room_code.store(false);
    script::g_room_failed.store(false);
    script::g_startup_party_type.store(-1);
    script::g_front_end_scene.store(0);
    script::g_front_end_class.store(0);
    script::g_front_end.store(false);
    script::g_party_panel_title_type.store(-1);
    script::testing::ForgetManageInviteHeading();
    (void)script::TakeRefusalNotice();
  }

  // Records the run of `function`'s bytecode as `name`.
  void OnRun(std::uint32_t function, std::string name) {
    // Script functions share the one kScriptBody hook, so the handler is keyed by the bytecode's
    // address. The name is captured by value because the handler runs long after this call has
    // returned. In the tests below, a run with no handler of its own shows up in calls() as
    // "body".
    bodies.On(kScriptBody, g.Bytecode(function), [name](PPCContext&, std::uint8_t*) { Note(name); });
  }
};

// --- Choosing a party type --------------------------------------------------

struct PartyDialog {
  // transition and close stay 0 when the dialog is built without those functions.
  std::uint32_t cls = 0, press = 0, transition = 0, close = 0, scene = 0;
  ScriptCall call;
};

// Passing false for with_functions gives a scene class that lacks both TransitionToLIVEParty and
// ClosePartyOptions, for the path that has to fall back to the game's callback.
PartyDialog MakePartyDialog(GuestBuilder& g, bool with_functions = true) {
  PartyDialog d;
  d.cls = g.Class("UIScene_FrontEnd");
  d.press = g.Function(d.cls, {.name = "Callback_DialogItemPress", .params = {{.name = "Idx"}}});
  if (with_functions) {
    d.transition = g.Function(d.cls, {.name = "TransitionToLIVEParty"});
    d.close = g.Function(d.cls, {.name = "ClosePartyOptions"});
  }
  // The tests reach into this scene at fixed offsets, 0x3F1 here, so the 0x400 must stay above
  // them.
  d.scene = g.Object(d.cls, "FrontEnd_0", 0, 0x400);
  d.call = g.Call(d.press, d.scene);
  return d;
}

// The dialog's index and g_online_party_type run in opposite directions: index 0 (joinable) is
// kept as 1 and index 1 (invite only) as 0. The byte at 0x3F1 of the scene follows the second
// numbering.
TEST_F(PartyTest, ARoomTypeChosenOutsideARoomRunsTheTransitionToTheNewParty) {
  PartyDialog d = MakePartyDialog(g);
  OnRun(d.transition, "TransitionToLIVEParty");
  // The option starts on a different value, so choosing joinable is a real change and has to be
  // stored.
  ASSERT_TRUE(rex::cvar::SetFlagByName("startup_party", "local"));
  // With the service already reachable no vastrel::CheckService call is expected in the list.
  vastrel().fields.reachable = true;
  g.Put<std::uint32_t>(d.call.locals, 0);  // joinable
  // This value and the failure flag below stand for leftovers of an earlier attempt. A new choice
  // must clear both, or the new party would start with the old startup type or the old failure.
  script::g_startup_party_type.store(4);
  script::g_room_failed.store(true);
  Dispatch(d.call);

  EXPECT_THAT(calls(), ElementsAre("StoreControlsSetting(startup_party, joinable, true)", "TransitionToLIVEParty"));
  EXPECT_EQ(g.Get<std::uint8_t>(d.scene + 0x3F1), 1);
  EXPECT_EQ(script::g_online_party_type.load(), 1);
  EXPECT_EQ(script::g_startup_party_type.load(), -1);
  EXPECT_FALSE(script::g_room_failed.load());

  // The same choice again stores nothing: the option already holds it.
  calls().clear();
  ASSERT_TRUE(rex::cvar::SetFlagByName("startup_party", "invite_only"));
  g.Put<std::uint32_t>(d.call.locals, 1);
  Dispatch(d.call);
  EXPECT_THAT(calls(), ElementsAre("TransitionToLIVEParty"));
  EXPECT_EQ(g.Get<std::uint8_t>(d.scene + 0x3F1), 0);
  EXPECT_EQ(script::g_online_party_type.load(), 0);
}

// Inside a room the host keeps that room: its type is changed through SetPartyType and the dialog
// is closed, with no transition. SetPartyType gets 1 for invite only, while g_online_party_type
// holds 0 for the same choice.
TEST_F(PartyTest, TheHostOfARoomChangesItsTypeAndClosesTheOptions) {
  PartyDialog d = MakePartyDialog(g);
  OnRun(d.close, "ClosePartyOptions");
  vastrel().fields.reachable = true;
  vastrel().fields.in_room = true;
  vastrel().fields.status.host = true;
  g.Put<std::uint32_t>(d.call.locals, 1);  // invite only
  // The transition path writes only 0 or 1 here, so a 9 that survives shows that the host's path
  // leaves the byte alone.
  g.Put<std::uint8_t>(d.scene + 0x3F1, 9);
  Dispatch(d.call);
  EXPECT_THAT(calls(), ElementsAre("StoreControlsSetting(startup_party, invite_only, true)",
                                   "vastrel::SetPartyType(1)", "ClosePartyOptions"));
  EXPECT_EQ(g.Get<std::uint8_t>(d.scene + 0x3F1), 9);
  EXPECT_EQ(script::g_online_party_type.load(), 0);
}

// Index 7 names no party type, so there is nothing to store, yet the room is still left before the
// game's callback runs. Leaving comes before the body in each case, so the game starts its own
// party with the room already gone.
TEST_F(PartyTest, SystemLinkLocalOrAnUnknownEntryLeavesTheRoomAndRunsTheGamesCallback) {
  struct Case {
    std::uint32_t idx;
    std::vector<std::string> want;
  } cases[] = {
      {2, {"StoreControlsSetting(startup_party, system_link, true)", "vastrel::Leave", "body"}},
      {3, {"StoreControlsSetting(startup_party, local, true)", "vastrel::Leave", "body"}},
      {7, {"vastrel::Leave", "body"}},
  };
  for (const Case& c : cases) {
    // Each case gets a new dialog and is put back in a room, so it does not depend on what the
    // Leave of the case before did.
    PartyDialog d = MakePartyDialog(g);
    vastrel().fields.in_room = true;
    g.Put<std::uint32_t>(d.call.locals, c.idx);
    calls().clear();
    Dispatch(d.call);
    // The index is printed on failure, since the three cases share this one check.
    EXPECT_EQ(calls(), c.want) << c.idx;
  }
  EXPECT_TRUE(log.Contains("[Tolva online] Leaving the Vastrel room for another party type"));
}

// The three obstacles are tried in turn on the same state, and each one ends in the game's own
// callback. The service is checked only in the first, where it is not known to be reachable.
TEST_F(PartyTest, NoRoomIsMadeWhenTheServiceIsDownRefusesOrTheSceneIsNotAsExpected) {
  PartyDialog d = MakePartyDialog(g);
  g.Put<std::uint32_t>(d.call.locals, 0);
  Dispatch(d.call);  // unreachable
  EXPECT_THAT(calls(), ElementsAre("vastrel::CheckService", "body"));

  calls().clear();
  vastrel().fields.reachable = true;
  vastrel().fields.sign_in_refusal = "banned";
  Dispatch(d.call);
  EXPECT_THAT(calls(), ElementsAre("body"));
  EXPECT_TRUE(log.Contains("[Tolva online] Vastrel refused the sign-in (banned): no room"));
  // The refusal's reason is also kept as a notice, apart from the log line, and is collected here
  // by taking it.
  EXPECT_EQ(script::TakeRefusalNotice(), "banned");

  PartyDialog bare = MakePartyDialog(g, false);
  // The refusal is lifted and the service stays reachable, so the missing functions are the only
  // obstacle left.
  vastrel().fields.sign_in_refusal.clear();
  g.Put<std::uint32_t>(bare.call.locals, 0);
  calls().clear();
  Dispatch(bare.call);
  EXPECT_THAT(calls(), ElementsAre("body"));
  EXPECT_TRUE(log.Contains("[Tolva online] TransitionToLIVEParty or ClosePartyOptions not found"));
}

// In Live mode the game's callback runs whether or not the sign-in succeeded. What changes is the
// service check, the log line and the notice, which come only when the player is not signed in.
TEST_F(PartyTest, InLiveModeALivePartyNeedsTheLiveSignIn) {
  PlayLive();
  PartyDialog d = MakePartyDialog(g);
  // Registered so that an unwanted transition would appear under its own name and not as another
  // "body".
  OnRun(d.transition, "TransitionToLIVEParty");
  g.Put<std::uint32_t>(d.call.locals, 1);
  vastrel().fields.live_signed_in = true;
  Dispatch(d.call);
  EXPECT_THAT(calls(), ElementsAre("body"));

  calls().clear();
  vastrel().fields.live_signed_in = false;
  vastrel().fields.sign_in_refusal = "no_account";
  Dispatch(d.call);
  EXPECT_THAT(calls(), ElementsAre("vastrel::CheckService", "body"));
  EXPECT_TRUE(log.Contains("[Tolva online] Not signed in to Live on Vastrel (no_account): no Live party"));
  EXPECT_EQ(script::TakeRefusalNotice(), "no_account");

  // Offline, the dialog is the game's own.
  ASSERT_TRUE(rex::cvar::SetFlagByName("network_mode", "offline"));
  // The sign-in is still missing and the refusal still set, so the lack of a CheckService call
  // comes from the offline mode alone.
  calls().clear();
  Dispatch(d.call);
  EXPECT_THAT(calls(), ElementsAre("body"));
}

// --- The party panel's shown type --------------------------------------------

TEST_F(PartyTest, TheShownTypeIsTheChosenOneOrTheHostsForAMember) {
  // -1 tells the panel to keep the game's own type. It is returned both when nothing has been
  // chosen and, as the next check shows, when a type is chosen but there is no room.
  EXPECT_EQ(script::ShownOnlinePartyType(), -1);
  script::g_online_party_type.store(0);
  EXPECT_EQ(script::ShownOnlinePartyType(), -1);  // no room
  vastrel().fields.in_room = true;
  EXPECT_EQ(script::ShownOnlinePartyType(), 0);
  // A connected player who is not the host sees the room's type, whatever was chosen locally: the
  // local choice is 0 but joinable gives 1.
  vastrel().fields.status.state = rex::system::xam::vastrel::State::kConnected;
  vastrel().fields.status.party_type = rex::system::xam::vastrel::PartyType::kJoinable;
  EXPECT_EQ(script::ShownOnlinePartyType(), 1);  // the host's room type
  // Once the player is the host the local choice counts again, so the result returns to 0 although
  // the room status still says joinable.
  vastrel().fields.status.host = true;
  EXPECT_EQ(script::ShownOnlinePartyType(), 0);
}

// CurrPartyType compared with each byte constant in `values`.
std::vector<std::uint8_t> PartyTypeCompares(std::uint32_t property, std::initializer_list<std::uint8_t> values) {
  // One compare takes 14 bytes: 5 leading bytes, 4 for the property, 3 more, then the constant at
  // offset 12 and a closing byte. The constant of compare n is therefore at 14 * n + 12, which
  // gives the offsets 12 and 26 read by the title test.
  std::vector<std::uint8_t> code;
  for (std::uint8_t v : values) {
    code.insert(code.end(), {0x9A, 0x00, 0x00, 0x00, 0x00});
    // Guest memory is big-endian, so the property's address goes in from its highest byte:
    // 0x12345678 is written as 12 34 56 78.
    for (int shift = 24; shift >= 0; shift -= 8) code.push_back(static_cast<std::uint8_t>(property >> shift));
    code.insert(code.end(), {0x38, 0x3A, 0x24, v, 0x16});
  }
  code.insert(code.end(), {0x04, 0x0B});
  return code;
}

// The panel's value for System Link is 3. With 1 as the shown type, the constant 1 becomes 3 and
// the constant 3 becomes 0xFF for the length of the run. A CurrPartyType of 3 then matches the
// branch written for type 1 and no longer matches the System Link branch.
TEST_F(PartyTest, RunsThePanelTitleWithTheShownTypeInPlaceOfSystemLinkAndPutsTheBytesBack) {
  std::uint32_t cls = g.Class("UIWidget_SmallPartyPanel");
  std::uint32_t property = g.Property(cls, {.name = "CurrPartyType", .kind = "ByteProperty", .element_size = 1});
  std::vector<std::uint8_t> code = PartyTypeCompares(property, {1, 3});
  std::uint32_t fn = g.Function(cls, {.name = "UpdatePanelTitle", .bytecode = code});
  // The word at 0x50 of a function holds the size of its bytecode, which bounds the search for
  // constants.
  g.Put<std::uint32_t>(fn + 0x50, static_cast<std::uint32_t>(code.size()));
  ScriptCall call = g.Call(fn, g.Object(cls, "Panel_0"));
  std::uint32_t bytes = g.Bytecode(fn);
  std::vector<std::uint8_t> seen;
  // The constants are read from inside the run, because they are back to their old values once the
  // call returns.
  bodies.On(kScriptBody, bytes, [&](PPCContext&, std::uint8_t*) {
    seen = {g.Get<std::uint8_t>(bytes + 12), g.Get<std::uint8_t>(bytes + 26)};
  });
  script::g_online_party_type.store(1);
  vastrel().fields.in_room = true;

  // True means that the function has already been run here, so the caller must not run it again.
  // False, as in the next test, means that nothing ran and the run is left to the caller.
  EXPECT_TRUE(script::RunWithOnlinePartyType(call.ctx, base, fn));
  EXPECT_THAT(seen, ElementsAre(3, 0xFF));
  // The bytecode belongs to the function and not to this one call, so a changed constant left
  // behind would affect every later run.
  EXPECT_EQ(g.GetBytes(bytes, code.size()), code);
  EXPECT_EQ(script::g_party_panel_title_type.load(), 1);
}

// The constants 3, 1 and 3 give three places to change, which is not the number this function
// should have. The bytes must then be left exactly as they were, as a partly changed function
// could show a wrong type.
TEST_F(PartyTest, AnUnexpectedPanelFunctionRunsUnchangedAndShowsSystemLink) {
  std::uint32_t cls = g.Class("UIWidget_SmallPartyPanel");
  std::uint32_t property = g.Property(cls, {.name = "CurrPartyType", .kind = "ByteProperty", .element_size = 1});
  std::vector<std::uint8_t> code = PartyTypeCompares(property, {3, 1, 3});
  std::uint32_t fn = g.Function(cls, {.name = "BuildPartyOptions", .bytecode = code});
  g.Put<std::uint32_t>(fn + 0x50, static_cast<std::uint32_t>(code.size()));
  ScriptCall call = g.Call(fn, g.Object(cls, "Panel_0"));
  script::g_online_party_type.store(1);
  vastrel().fields.in_room = true;

  EXPECT_FALSE(script::RunWithOnlinePartyType(call.ctx, base, fn));
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_EQ(g.GetBytes(g.Bytecode(fn), code.size()), code);
  EXPECT_TRUE(log.Contains("[Tolva online] BuildPartyOptions is not as expected (3 party type constants "
                           "changed); it shows System Link"));

  // Without a room the game's own panel runs, with no warning.
  vastrel().fields.in_room = false;
  // The warning from the first run would otherwise still be in the sink and fail the check for an
  // empty log.
  log.sink().clear();
  EXPECT_FALSE(script::RunWithOnlinePartyType(call.ctx, base, fn));
  EXPECT_TRUE(log.texts().empty());
}

// --- Manage/Invite ------------------------------------------------------------

TEST_F(PartyTest, ManageInviteTextsFollowTheMenuLanguage) {
  EXPECT_EQ(script::ManageInviteTextsFor(100).lobby_id, u"ID MÍSTNOSTI");
  EXPECT_EQ(script::ManageInviteTextsFor(2).hide_id, u"IDを非表示");
  EXPECT_EQ(script::ManageInviteTextsFor(11).show_id, u"POKAŻ ID");
  // These three ids all give the English texts, so an id without a translation still gets usable
  // labels.
  for (std::uint32_t language : {1u, 13u, 0u}) {
    script::ManageInviteTexts texts = script::ManageInviteTextsFor(language);
    EXPECT_EQ(texts.lobby_id, u"LOBBY ID");
    EXPECT_EQ(texts.show_id, u"SHOW ID");
    EXPECT_EQ(texts.hide_id, u"HIDE ID");
  }
}

// The Manage/Invite scene: its heading and label, WidgetInitialized with the
// heading's refresh call, and its two invite buttons.
struct WhatsUp {
  std::uint32_t cls = 0, heading = 0, label = 0, init = 0, dunmere = 0, live = 0, close_view = 0, refresh_bar = 0;
  std::uint32_t scene = 0;
  std::vector<std::uint8_t> refresh;  // the refresh call's bytes
};

// WidgetInitialized is built as one byte, the 40-byte refresh call and two closing bytes, 43 in
// all. The leading byte keeps the call away from offset 0, so it is found only by searching the
// code for it.
WhatsUp MakeWhatsUp(GuestBuilder& g, std::u16string_view heading) {
  WhatsUp w;
  w.cls = g.Class("UIScene_WhatsUp");
  w.heading = g.Property(w.cls, {.name = "CurrentGameTitle", .kind = "StrProperty", .element_size = 12});
  w.label = g.Property(w.cls, {.name = "InviteDunmereButtonActive", .kind = "StrProperty", .element_size = 12});
  std::uint32_t list = g.Property(w.cls, {.name = "PartyList", .kind = "ObjectProperty"});
  // PartyList.SetHeader("HeaderHtml", self.CurrentGameTitle)
  std::vector<std::uint8_t> call = {0x19, 0x01, 0, 0, 0, 0};
  for (int shift = 24; shift >= 0; shift -= 8) call.push_back(static_cast<std::uint8_t>(list >> shift));
  call.insert(call.end(), {0x00, 0x10, 0x00, 0x1B, 0x05, 0x00, 0x00, 0x00, 0x1F});
  // The name is copied without its terminator; the 0x00 that starts the next insert closes it.
  for (char c : std::string_view("HeaderHtml")) call.push_back(static_cast<std::uint8_t>(c));
  call.insert(call.end(), {0x00, 0x01, 0, 0, 0, 0});
  for (int shift = 24; shift >= 0; shift -= 8) call.push_back(static_cast<std::uint8_t>(w.heading >> shift));
  call.push_back(0x16);
  w.refresh = call;
  std::vector<std::uint8_t> code = {0x0B};
  code.insert(code.end(), call.begin(), call.end());
  code.insert(code.end(), {0x04, 0x0B});
  w.init = g.Function(w.cls, {.name = "WidgetInitialized", .bytecode = code});
  g.Put<std::uint32_t>(w.init + 0x50, static_cast<std::uint32_t>(code.size()));
  w.dunmere = g.Function(w.cls, {.name = "InviteDunmerePlayers"});
  w.live = g.Function(w.cls, {.name = "InviteLivePartyPlayers"});
  w.close_view = g.Function(w.cls, {.name = "ActionScript_CloseView"});
  w.refresh_bar = g.Function(w.cls, {.name = "RefreshButtonBarAndPlayerOptions"});
  w.scene = g.Object(w.cls, "WhatsUp_0", 0, 0x400);
  // The word at 0x54 of a property is its offset within an object, so this writes the text where
  // the scene keeps its CurrentGameTitle.
  g.WriteFString(w.scene + g.Get<std::uint32_t>(w.heading + 0x54), heading);
  return w;
}

// What one generated heading block sets, and the bytes it ends with.
struct HeadingBlock {
  std::u16string heading, label;
  std::vector<std::uint8_t> tail;
};

// Each assignment is an 11-byte head (two bytes, a zero word, the property, one byte) followed by
// zero-terminated UTF-16 text. A heading of "AB" takes 11 + 4 + 2 = 17 bytes, and the label's head
// starts right after it. The heading must come first and the label second.
HeadingBlock ReadHeadingBlock(GuestBuilder& g, std::uint32_t at, const WhatsUp& w, std::size_t tail_size = 3) {
  HeadingBlock out;
  for (auto [property, text] : {std::pair{w.heading, &out.heading}, std::pair{w.label, &out.label}}) {
    EXPECT_EQ(g.Get<std::uint8_t>(at), 0x0F);
    EXPECT_EQ(g.Get<std::uint8_t>(at + 1), 0x01);
    EXPECT_EQ(g.Get<std::uint32_t>(at + 2), 0u);
    EXPECT_EQ(g.Get<std::uint32_t>(at + 6), property);
    EXPECT_EQ(g.Get<std::uint8_t>(at + 10), 0x34);
    at += 11;
    for (char16_t unit; (unit = g.Get<std::uint16_t>(at)) != 0; at += 2) text->push_back(unit);
    at += 2;
  }
  out.tail = g.GetBytes(at, tail_size);
  return out;
}

// One handler serves all script runs and tells them apart by the code pointer at 0x18 of the frame
// in r4. A generated heading block has an address of its own that matches none of the known
// functions, so it falls through to the reader.
TEST_F(PartyTest, TheManageInviteHeadingShowsTheRoomCodeMaskedUntilAsked) {
  WhatsUp w = MakeWhatsUp(g, u"PLAYERS");
  ScriptCall init = g.Call(w.init, w.scene);
  ScriptCall press = g.Call(w.dunmere, w.scene);
  vastrel().fields.connected = true;
  vastrel().fields.status.state = rex::system::xam::vastrel::State::kConnected;
  vastrel().fields.status.code = "7K3M-9QZT";
  std::vector<HeadingBlock> blocks;
  bodies.On(kScriptBody, [&](PPCContext& ctx, std::uint8_t*) {
    std::uint32_t code = g.Get<std::uint32_t>(ctx.r4.u32 + 0x18);
    if (code == g.Bytecode(w.init)) return Note("WidgetInitialized");
    if (code == g.Bytecode(w.refresh_bar)) return Note("RefreshButtonBarAndPlayerOptions");
    if (code == g.Bytecode(w.dunmere)) return Note("InviteDunmerePlayers");
    // A block made by a press carries the refresh call before its 3 closing bytes, so 43 bytes are
    // read while the code is shown. The flag must already be updated when the block runs. For the
    // press that hides the code only 3 bytes are read, and only its heading is compared.
    blocks.push_back(ReadHeadingBlock(g, code, w, script::g_show_room_code.load() ? w.refresh.size() + 3 : 3));
    Note("heading code");
  });
  // With the clock held, time moves only through AdvanceClock, so the 300 ms window does not
  // depend on how fast the test runs.
  script::testing::HoldClock();
  // Set beforehand to show that opening the scene masks the code again, even if it was left
  // visible the last time.
  script::g_show_room_code.store(true);

  Dispatch(init);  // the code starts masked
  // The heading is set before WidgetInitialized runs, so the scene's own refresh call already
  // picks up the new text. That is why this block needs no refresh of its own.
  EXPECT_THAT(calls(), ElementsAre("heading code", "WidgetInitialized"));
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].heading, u"PLAYERS <font color='#E3A63B'>(LOBBY ID: ****-****)</font>");
  // The label names what the next press will do, so it reads SHOW ID while the code is masked.
  EXPECT_EQ(blocks[0].label, u"<Font:$ControllerFont>_</Font> SHOW ID");
  EXPECT_THAT(blocks[0].tail, ElementsAre(0x04, 0x0B, 0x53));

  // The first invite button shows the code, then refreshes the heading and the button bar.
  calls().clear();
  Dispatch(press);
  // InviteDunmerePlayers is missing from the list because the press is taken over completely.
  EXPECT_THAT(calls(), ElementsAre("heading code", "RefreshButtonBarAndPlayerOptions"));
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].heading, u"PLAYERS <font color='#E3A63B'>(LOBBY ID: 7K3M-9QZT)</font>");
  EXPECT_EQ(blocks[1].label, u"<Font:$ControllerFont>_</Font> HIDE ID");
  std::vector<std::uint8_t> tail = w.refresh;
  tail.insert(tail.end(), {0x04, 0x0B, 0x53});
  EXPECT_EQ(blocks[1].tail, tail);

  // A second press within 300 ms is ignored; a later one hides the code again.
  calls().clear();
  script::testing::AdvanceClock(std::chrono::milliseconds(200));
  Dispatch(press);
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_TRUE(script::g_show_room_code.load());
  // This press comes 350 ms after the accepted one but only 150 ms after the ignored one. It
  // works, so an ignored press must not restart the window.
  script::testing::AdvanceClock(std::chrono::milliseconds(150));
  Dispatch(press);
  EXPECT_FALSE(script::g_show_room_code.load());
  EXPECT_EQ(blocks.back().heading, u"PLAYERS <font color='#E3A63B'>(LOBBY ID: ****-****)</font>");

  // Not connected: the game's function does not run either.
  calls().clear();
  vastrel().fields.connected = false;
  // A full second puts this press outside the window, so only the lost connection can be what
  // stops it.
  script::testing::AdvanceClock(std::chrono::seconds(1));
  Dispatch(press);
  EXPECT_THAT(calls(), IsEmpty());
}

// The 200 units of the scene's heading are cut to 128 before the room part is added, so the limit
// never cuts into the font tag. A code of the wrong form is replaced by the mask, which keeps its
// markup out of the heading.
TEST_F(PartyTest, TheHeadingIsCutAt128UnitsAndTakesOnlyACodeOfTheRoomCodeForm) {
  WhatsUp w = MakeWhatsUp(g, std::u16string(200, u'P'));
  ScriptCall init = g.Call(w.init, w.scene);
  vastrel().fields.status.state = rex::system::xam::vastrel::State::kConnected;
  vastrel().fields.status.code = "<b>X</b>";
  std::vector<HeadingBlock> blocks;
  bodies.On(kScriptBody, [&](PPCContext& ctx, std::uint8_t*) {
    std::uint32_t code = g.Get<std::uint32_t>(ctx.r4.u32 + 0x18);
    // The scene's own function is left out, since its bytecode does not have the layout that the
    // reader expects.
    if (code != g.Bytecode(w.init)) blocks.push_back(ReadHeadingBlock(g, code, w));
  });
  script::g_show_room_code.store(true);
  script::PrepareManageInviteHeading(init.ctx, base, w.init);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].heading, std::u16string(128, u'P') + u" <font color='#E3A63B'>(LOBBY ID: ****-****)</font>");

  // Without a room code the scene's heading stands alone.
  vastrel().fields.status.code.clear();
  script::PrepareManageInviteHeading(init.ctx, base, w.init);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[1].heading, std::u16string(128, u'P'));
}

// Both properties exist but WidgetInitialized holds no refresh call. Without it a press could
// change the text but not make the list show it, so the press warns.
TEST_F(PartyTest, ASceneWithoutTheRefreshCallWarnsOnThePress) {
  std::uint32_t cls = g.Class("UIScene_WhatsUp");
  g.Property(cls, {.name = "CurrentGameTitle", .kind = "StrProperty", .element_size = 12});
  g.Property(cls, {.name = "InviteDunmereButtonActive", .kind = "StrProperty", .element_size = 12});
  std::uint32_t init = g.Function(cls, {.name = "WidgetInitialized"});
  std::uint32_t press = g.Function(cls, {.name = "InviteDunmerePlayers"});
  std::uint32_t scene = g.Object(cls, "WhatsUp_0");
  ScriptCall call = g.Call(init, scene);
  script::PrepareManageInviteHeading(call.ctx, base, init);
  script::ToggleRoomCode(call.ctx, base, press);
  EXPECT_TRUE(log.Contains("[Tolva online] Manage/Invite's heading cannot be refreshed"));
}

TEST_F(PartyTest, ABytecodeSizeWordPastTheGuestSpaceEndsTheScanAtItsEdge) {
  std::uint32_t cls = g.Class("UIScene_WhatsUp");
  g.Property(cls, {.name = "CurrentGameTitle", .kind = "StrProperty", .element_size = 12});
  g.Property(cls, {.name = "InviteDunmereButtonActive", .kind = "StrProperty", .element_size = 12});
  std::uint32_t init = g.Function(cls, {.name = "WidgetInitialized"});
  std::uint32_t press = g.Function(cls, {.name = "InviteDunmerePlayers"});
  // Code near the top of the guest space with a size word that reaches 4 GiB past it.
  g.Put<std::uint32_t>(init + 0x4C, 0xFFFFF000u);
  g.Put<std::uint32_t>(init + 0x50, 0xFFFFFFFFu);
  // Only 0x100000000 - 0xFFFFF000 = 0x1000 bytes remain above the start, and the size is cut to
  // that. Adding the two words in 32 bits would wrap round to 0xFFFFEFFF, an end below the start.
  EXPECT_EQ(script::BytecodeSize(base, init), 0x1000u);
  std::uint32_t scene = g.Object(cls, "WhatsUp_0");
  ScriptCall call = g.Call(init, scene);
  script::PrepareManageInviteHeading(call.ctx, base, init);
  script::ToggleRoomCode(call.ctx, base, press);
  EXPECT_TRUE(log.Contains("[Tolva online] Manage/Invite's heading cannot be refreshed"));
}

// Joining takes two steps. The button opens the code overlay and remembers the scene; later
// g_open_browser asks for the browser, which needs the front end to be known.
TEST_F(PartyTest, JoinByCodeOpensTheOverlayAndTheBrowserClosesTheSceneToJoin) {
  WhatsUp w = MakeWhatsUp(g, u"PLAYERS");
  OnRun(w.close_view, "ActionScript_CloseView");
  std::uint32_t front_end_class = g.Class("UIScene_FrontEnd");
  std::uint32_t attempt = g.Function(front_end_class, {.name = "AttemptSystemLinkTransition"});
  OnRun(attempt, "AttemptSystemLinkTransition");
  std::uint32_t front_end = g.Object(front_end_class, "FrontEnd_0", 0, 0x400);
  ScriptCall press = g.Call(w.live, w.scene);
  vastrel().fields.connected = true;
  vastrel().fields.reachable = true;

  Dispatch(press);
  EXPECT_THAT(calls(), ElementsAre("JoinByCodeMenu"));
  EXPECT_EQ(script::g_manage_invite_scene.load(), w.scene);

  // The join is asked for before the front end is known: it waits.
  calls().clear();
  script::g_open_browser.store(true);
  script::OpenSystemLinkBrowserForJoin(press.ctx, base);
  // The request stays set while the front end is unknown, so a later call can still carry it out.
  EXPECT_TRUE(script::g_open_browser.load());
  EXPECT_THAT(calls(), IsEmpty());

  script::g_front_end_scene.store(front_end);
  script::g_front_end_class.store(front_end_class);
  script::g_show_room_code.store(true);
  vastrel().fields.status.party_type = rex::system::xam::vastrel::PartyType::kInviteOnly;
  script::OpenSystemLinkBrowserForJoin(press.ctx, base);
  // The scene is closed before the front end starts its transition. The type, here 0 for invite
  // only, comes from the joined room and replaces any local choice.
  EXPECT_THAT(calls(), ElementsAre("ActionScript_CloseView", "AttemptSystemLinkTransition"));
  EXPECT_FALSE(script::g_open_browser.load());
  EXPECT_EQ(script::g_manage_invite_scene.load(), 0u);
  EXPECT_EQ(script::g_online_party_type.load(), 0);
  EXPECT_FALSE(script::g_show_room_code.load());
  auto runs = bodies.Calls(kScriptBody);
  // Each function must run on its own object: the transition on the front end, the close on the
  // Manage/Invite scene.
  EXPECT_EQ(runs.back().object, front_end);
  EXPECT_EQ(runs[runs.size() - 2].object, w.scene);

  // After the scene closed by itself, nothing closes it again.
  calls().clear();
  // The remembered scene was cleared by the join above, so this request has nothing to close and
  // goes straight to the transition.
  script::g_open_browser.store(true);
  script::OpenSystemLinkBrowserForJoin(press.ctx, base);
  EXPECT_THAT(calls(), ElementsAre("AttemptSystemLinkTransition"));
}

TEST_F(PartyTest, WithoutTheFrontEndsTransitionNoSearchFollows) {
  std::uint32_t front_end_class = g.Class("UIScene_FrontEnd");
  std::uint32_t front_end = g.Object(front_end_class, "FrontEnd_0", 0, 0x400);
  // The class has a function, but not the one looked for. The call itself only supplies a context
  // to run in.
  ScriptCall call = g.Call(g.Function(front_end_class, {.name = "Other"}), front_end);
  script::g_front_end_scene.store(front_end);
  script::g_front_end_class.store(front_end_class);
  script::g_open_browser.store(true);
  // Searches still waiting are dropped to 0 when the browser cannot open, as they would have no
  // browser to run in.
  script::g_join_searches.store(4);
  script::OpenSystemLinkBrowserForJoin(call.ctx, base);
  EXPECT_EQ(script::g_join_searches.load(), 0);
  EXPECT_TRUE(log.Contains("[Tolva online] AttemptSystemLinkTransition not found; the System Link browser does not open"));
}

// Three things must hold together: the scene is known, g_front_end is set, and the 0x80 bit at
// 0x3E8 of the scene is clear. The checks add them one at a time, then set the bit to show that
// the title screen does not count as the menu.
TEST_F(PartyTest, TheMainMenuIsTheFrontEndPastItsTitleScreen) {
  std::uint32_t cls = g.Class("UIScene_FrontEnd");
  std::uint32_t scene = g.Object(cls, "FrontEnd_0", 0, 0x400);
  EXPECT_FALSE(script::InMainMenu(base));
  script::g_front_end_scene.store(scene);
  EXPECT_FALSE(script::InMainMenu(base));
  script::g_front_end.store(true);
  EXPECT_TRUE(script::InMainMenu(base));
  g.Put<std::uint8_t>(scene + 0x3E8, 0x80);
  EXPECT_FALSE(script::InMainMenu(base));
}

}  // namespace
}  // namespace tolva::testing
