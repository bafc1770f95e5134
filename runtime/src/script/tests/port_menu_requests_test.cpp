// The graphics and versus online menus' requests, carried out on the tick:
// calibration, the restart offer, the front-end check, lobby, journal and
// match invites.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "script/hooks.h"
#include "script/reflection.h"
#include "script/script.h"
#include "script/state.h"
#include "script_fixture.h"
#include "testing/script_clock.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds one string constant as the bytecode holds it: the token byte, the characters, then a
// zero. The buffer starts zeroed and is two bytes longer than the text, so the terminator needs no
// write of its own; Text(0x1F, "ab") gives 1F 61 62 00.
std::vector<std::uint8_t> Text(std::uint8_t token, std::string_view text) {
  std::vector<std::uint8_t> out(text.size() + 2, 0);
  out.front() = token;
  std::copy(text.begin(), text.end(), out.begin() + 1);
  return out;
}

// Builds a name constant: the token 0x21, the name index with its high byte first, then four zero
// bytes. Index 0x0102 gives 21 00 00 01 02 00 00 00 00. The result is nine bytes for any index, so
// one constant can replace another without moving the code behind it.
std::vector<std::uint8_t> NameConst(std::uint32_t index) {
  return {0x21, static_cast<std::uint8_t>(index >> 24), static_cast<std::uint8_t>(index >> 16),
          static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index), 0, 0, 0, 0};
}

// A player input whose controller's world runs `game_class`, ticking with a frame.
class MenuRequestsTest : public ScriptTest {
 protected:
  // Links the input to its controller and the controller to the world, the path the request code
  // takes from the ticking call. The world's Game field stays zero here, and a test that needs a
  // game writes it itself.
  MenuRequestsTest() {
    reset_accept = g.Name("ResetAccept");
    generic_accept = g.Name("GenericAccept");
    options_class = g.Class("UIScene_Options");
    options = g.Object(options_class, "Options");
    front_class = g.Class("UIScene_FrontEnd");
    // The scene is given 0x400 bytes because InMainMenu writes a flag byte at offset 0x3E8, which
    // has to lie inside the object.
    front_scene = g.Object(front_class, "FrontEnd", 0, 0x400);

    std::uint32_t input_class = g.Class("PlayerInput");
    std::uint32_t pc = g.Class("DunPartyPC");
    g.Property(pc, {.name = "WorldInfo", .kind = "ObjectProperty"});
    std::uint32_t world_class = g.Class("WorldInfo");
    g.Property(world_class, {.name = "Game", .kind = "ObjectProperty"});
    std::uint32_t controller = g.Object(pc, "PC");
    world = g.Object(world_class, "World");
    // WorldInfo is the first property of its class and sits at 0x60. The Game property of the
    // world is laid out the same way, so tests store the game at world + 0x60.
    g.Put<std::uint32_t>(controller + 0x60, world);
    tick = g.Call(g.Function(input_class, {.name = "PlayerInput"}), g.Object(input_class, "Input", controller));
    // Finds the watched names, as the first dispatched call does.
    Dispatch(tick);
    // The first dispatch leaves recorded calls and body runs behind. They are dropped here so that
    // a test which expects an empty or exact list sees just what it caused itself.
    calls().clear();
    bodies.Reset();
  }

  // A Callback_ResetDefaults with the game's bytecode shape (or another).
  std::uint32_t ResetDefaults(std::uint32_t cls, bool with_alias = true) {
    // The title, the message and the alias follow each other between fixed leading and closing
    // bytes. With with_alias false the alias slot holds GenericAccept instead of ResetAccept,
    // which keeps the length but breaks the expected shape.
    std::vector<std::uint8_t> code = {0x1B, 0x00};
    for (auto& piece : {Text(0x1F, "ResetOptions_Title"), Text(0x1F, "ResetOptions_Message"),
                        with_alias ? NameConst(reset_accept) : NameConst(generic_accept)}) {
      code.insert(code.end(), piece.begin(), piece.end());
    }
    code.insert(code.end(), {0x16, 0x04, 0x0B});
    std::uint32_t fn = g.Function(cls, {.name = "Callback_ResetDefaults", .bytecode = code});
    // The code length is stored at function + 0x50. The tests read it back from there to know how
    // many bytes to snapshot and compare.
    g.Put<std::uint32_t>(fn + 0x50, static_cast<std::uint32_t>(code.size()));
    return fn;
  }

  // Puts the player in the front end with a known scene. The top bit (0x80) of the byte at 0x3E8
  // marks the title screen, so InMainMenu(true) is still the front end, but one where lobby and
  // journal requests have to wait.
  void InMainMenu(bool title_screen = false) {
    script::g_front_end.store(true);
    script::g_front_end_scene.store(front_scene);
    g.Put<std::uint8_t>(front_scene + 0x3E8, title_screen ? 0x80 : 0);
  }

  // Carries out pending requests of both menus on the same call context. Requests are consumed
  // through shared atomics, so a second Tick shows whether a request was taken or is still
  // waiting.
  void Tick() {
    script::RunVersusOnlineRequests(tick.ctx, base);
    script::RunGraphicsMenuRequests(tick.ctx, base);
  }

  // Name table indices, needed both to build the callback's bytecode and to work out the bytes
  // expected after the swap.
  std::uint32_t reset_accept = 0, generic_accept = 0;
  std::uint32_t options_class = 0, options = 0, front_class = 0, front_scene = 0, world = 0;
  // The one call that each Tick runs in. Its frame is borrowed for the calls a request makes, so
  // it must come back unchanged.
  ScriptCall tick;
};

TEST_F(MenuRequestsTest, OpensTheCalibrationOnTheGraphicsMenusOptionsScene) {
  script::RequestBrightnessCalibration();
  Tick();  // no options scene known yet: the request waits
  EXPECT_TRUE(script::g_calibration_request.load());

  std::uint32_t video = g.Function(options_class, {.name = "Callback_VideoOptions"});
  std::uint32_t seen = 0;
  bodies.On(kScriptBody, video, [&](PPCContext& ctx, std::uint8_t* base) {
    seen = script::LoadU32(base, ctx.r4.u32 + kFrameObject);
  });
  script::g_graphics_scene.store(options);
  Tick();
  EXPECT_EQ(seen, options);
  EXPECT_TRUE(script::g_calibration_from_graphics.load());
  // The frame was pointed at the options scene for the callback. The interrupted call must find
  // its own object there again, or it would go on running on the wrong one.
  EXPECT_EQ(g.Get<std::uint32_t>(tick.frame + kFrameObject), tick.object);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva options] Opening the brightness calibration screen from the graphics menu"));
}

// The options class has no Callback_VideoOptions in this test. Ticking twice and expecting a
// single warning shows that the request is dropped after the failure rather than retried on each
// tick.
TEST_F(MenuRequestsTest, WarnsAndDropsTheCalibrationWithoutTheGamesCallback) {
  script::g_graphics_scene.store(options);
  script::RequestBrightnessCalibration();
  Tick();
  Tick();
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva options] Callback_VideoOptions not found; brightness calibration unavailable"));
}

TEST_F(MenuRequestsTest, OffersTheRestartWithSwappedTextsAndPutsTheBytecodeBack) {
  std::uint32_t reset = ResetDefaults(options_class);
  std::uint32_t code = g.Bytecode(reset);
  std::uint32_t size = g.Get<std::uint32_t>(reset + 0x50);
  // A copy taken before anything runs; it is the base for the expected patched bytes and the
  // reference for the restored ones.
  const std::vector<std::uint8_t> before = g.GetBytes(code, size);
  std::vector<std::uint8_t> during;
  std::uint32_t ran_on = 0;
  bodies.On(kScriptBody, reset, [&](PPCContext& ctx, std::uint8_t* base) {
    // The swapped bytecode exists just while the callback runs, so it has to be captured from
    // inside the body. Afterwards the buffer holds the original bytes again.
    during = g.GetBytes(code, size);
    ran_on = script::LoadU32(base, ctx.r4.u32 + kFrameObject);
    EXPECT_TRUE(script::g_restart_dialog.load());
  });
  script::g_graphics_scene.store(options);
  fakes().handles = {"PcOptionsCategoryClosed"};

  // Out of the front end the closing is taken and no box shows.
  script::GraphicsMenuClosed();
  Tick();
  EXPECT_FALSE(script::g_graphics_closed.load());
  EXPECT_THAT(CallsOf({"PcOptionsCategoryClosed(1)"}), IsEmpty());
  EXPECT_TRUE(during.empty());

  // The same closing is posted again, now inside the front end. The earlier one was consumed
  // without a box, so a fresh request is needed.
  script::g_front_end.store(true);
  script::GraphicsMenuClosed();
  Tick();
  EXPECT_EQ(ran_on, options);
  std::vector<std::uint8_t> want = before;
  // Overwrites a text in place. This works because old and new texts are equally long: both titles
  // have 18 characters and both messages 20, so no later byte or jump target shifts.
  auto replace = [&](std::string_view from, std::string_view to) {
    auto at = std::search(want.begin(), want.end(), from.begin(), from.end());
    std::copy(to.begin(), to.end(), at);
  };
  replace("ResetOptions_Title", "TolvaRestart_Title");
  replace("ResetOptions_Message", "TolvaRestart_Message");
  std::vector<std::uint8_t> old_alias = NameConst(reset_accept), new_alias = NameConst(generic_accept);
  // The alias is searched for as the whole nine-byte constant, token and padding included, so a
  // chance match on the index bytes alone cannot be hit.
  std::copy(new_alias.begin(), new_alias.end(), std::search(want.begin(), want.end(), old_alias.begin(), old_alias.end()));
  EXPECT_EQ(during, want);
  EXPECT_EQ(g.GetBytes(code, size), before);
  // Unlike the bytecode, the dialog flag is not undone when the callback returns: the box is still
  // open at that point.
  EXPECT_TRUE(script::g_restart_dialog.load());
  EXPECT_TRUE(log.Contains("[Tolva options] Offered to restart the game to apply Video settings"));
}

// Covers both refusals: a callback whose bytes do not match the known shape, and a class that has
// no such callback. In the first case the code must be neither patched nor run, since running it
// unpatched would show the game's own reset box.
TEST_F(MenuRequestsTest, LeavesAnUnexpectedResetCallbackAlone) {
  std::uint32_t reset = ResetDefaults(options_class, false);
  std::uint32_t code = g.Bytecode(reset);
  std::uint32_t size = g.Get<std::uint32_t>(reset + 0x50);
  const std::vector<std::uint8_t> before = g.GetBytes(code, size);
  script::OpenRestartDialog(tick.ctx, base, 0, options);
  EXPECT_EQ(g.GetBytes(code, size), before);
  EXPECT_FALSE(script::g_restart_dialog.load());
  EXPECT_TRUE(bodies.Calls(kScriptBody).empty());

  // The running function's class has no Callback_ResetDefaults.
  std::uint32_t other = g.Class("UIScene_Pause");
  // With scene 0 the callback is looked up through the class of the running function, here one
  // without a Callback_ResetDefaults.
  script::OpenRestartDialog(tick.ctx, base, g.Function(other, {.name = "Callback_ReturnToMain"}), 0);
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva options] Callback_ResetDefaults is not as expected; no restart message box",
                          "[Tolva options] The restart message box is not available"));
}

// The offer is made from within a Callback_ReturnToMain call and borrows its frame. While the
// box's callback runs, the frame names that callback; afterwards it names the handled function
// again.
TEST_F(MenuRequestsTest, RunsTheOfferInPlaceOfTheReturnToMain) {
  std::uint32_t reset = ResetDefaults(options_class);
  std::uint32_t back = g.Function(options_class, {.name = "Callback_ReturnToMain"});
  ScriptCall call = g.Call(back, options);
  bodies.On(kScriptBody, reset, [&](PPCContext& ctx, std::uint8_t* base) {
    EXPECT_EQ(script::LoadU32(base, ctx.r4.u32 + kFrameFunction), reset);
    // r5 still points at the handled call's result slot, so what the callback returns becomes the
    // result of Callback_ReturnToMain.
    script::StoreU32(base, ctx.r5.u32, 7);
  });
  script::OpenRestartDialog(call.ctx, base, back, 0);
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 7u);  // the handled call's result
  EXPECT_EQ(g.Get<std::uint32_t>(call.frame + kFrameFunction), back);
}

TEST_F(MenuRequestsTest, AsksTheOptionsScenesOwnIsInFrontEnd) {
  std::uint32_t back = g.Function(options_class, {.name = "Callback_ReturnToMain"});
  ScriptCall call = g.Call(back, options);
  // The class has no IsInFrontEnd yet, and a missing function counts as not being in the front
  // end.
  EXPECT_FALSE(script::IsInFrontEnd(call.ctx, base, back));
  std::uint32_t check = g.Function(options_class, {.name = "IsInFrontEnd"});
  std::uint32_t answer = 1;
  bodies.On(kScriptBody, check, [&](PPCContext& ctx, std::uint8_t* base) { script::StoreU32(base, ctx.r5.u32, answer); });
  EXPECT_TRUE(script::IsInFrontEnd(call.ctx, base, back));
  answer = 0;
  EXPECT_FALSE(script::IsInFrontEnd(call.ctx, base, back));
  // The question is answered through r5 as well, so the register has to point at the caller's own
  // result slot again once the answer is read.
  EXPECT_EQ(call.ctx.r5.u32, call.result);
  EXPECT_EQ(g.Get<std::uint32_t>(call.result), 0u);
}

TEST_F(MenuRequestsTest, OpensTheMatchmadeLobbyOncePastTheTitleScreen) {
  std::uint32_t party_class = g.Class("DunPartyGameInfo");
  // CurrMatchMode is the first property of the party game and so lies at 0x60, the byte checked
  // below once the lobby opens.
  g.Property(party_class, {.name = "CurrMatchMode", .kind = "ByteProperty", .element_size = 1});
  std::uint32_t game = g.Object(party_class, "PartyGame");
  g.Function(front_class, {.name = "HandleCustomMatchSelection",
                           .params = {{.name = "SelectedGameMode", .kind = "ByteProperty", .element_size = 1}}});
  g.Function(front_class, {.name = "LaunchCustomMatch"});
  g.Put<std::uint32_t>(world + 0x60, game);
  // -1 is the value of an empty request slot, so posting it asks for nothing even in the main
  // menu.
  script::RequestMatchmadeLobby(-1);
  InMainMenu();
  Tick();
  EXPECT_THAT(CallsOf({"vastrel::HoldNextMatch"}), IsEmpty());

  // Posted before the title screen is left: the first tick must keep it waiting, the tick in the
  // main menu carries it out, and the one after that finds the slot empty. One HoldNextMatch call
  // in total shows all three.
  script::RequestMatchmadeLobby(5);
  InMainMenu(true);
  Tick();
  EXPECT_THAT(CallsOf({"vastrel::HoldNextMatch"}), IsEmpty());
  InMainMenu();
  Tick();
  Tick();
  EXPECT_THAT(CallsOf({"vastrel::HoldNextMatch"}), ElementsAre("vastrel::HoldNextMatch"));
  EXPECT_EQ(g.Get<std::uint8_t>(game + 0x60), 2);  // matchmade
  EXPECT_EQ(script::g_lobby_playlist.load(), 5);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] The party opens a matchmade lobby of playlist 5"));

  // A lobby that cannot open is dropped with a warning.
  log.sink().clear();
  // This class has PartyGame in its name but no CurrMatchMode to set, while the TDM game further
  // down is no party game at all. The two requests therefore fail at different points, and the log
  // shows it.
  g.Put<std::uint32_t>(world + 0x60, g.Object(g.Class("DunOtherPartyGame"), "Party"));
  script::RequestMatchmadeLobby(2);
  Tick();
  g.Put<std::uint32_t>(world + 0x60, g.Object(g.Class("DunGameTDM"), "Match"));
  script::RequestMatchmadeLobby(3);
  Tick();
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] The matchmade lobby cannot be opened (the party game or front end is not as expected)",
                                       "[Tolva online] Versus online: no party game to open the lobby with",
                                       "[Tolva online] Versus online: no party game to open the lobby with"));
  // Failed requests are consumed too, which leaves the slot at -1. The playlist stays at 5 from
  // the lobby that did open, so a failure does not overwrite it.
  EXPECT_EQ(script::g_menu_lobby_request.load(), -1);
  EXPECT_EQ(script::g_lobby_playlist.load(), 5);
}

TEST_F(MenuRequestsTest, OpensTheJournalWithThePadThatLastPressed) {
  // A byte parameter followed by an integer one. The integer is aligned to four bytes, so
  // ControllerId is at 0 and PlayerIndex at 4.
  std::uint32_t journal = g.Function(
      front_class, {.name = "HandleOpenJournal",
                    .params = {{.name = "ControllerId", .kind = "ByteProperty", .element_size = 1},
                               {.name = "PlayerIndex"}}});
  std::vector<std::uint8_t> locals;
  std::uint32_t ran_on = 0;
  bodies.On(kScriptBody, journal, [&](PPCContext& ctx, std::uint8_t* base) {
    locals = g.GetBytes(script::LoadU32(base, ctx.r4.u32 + kFrameLocals), 8);
    ran_on = script::LoadU32(base, ctx.r4.u32 + kFrameObject);
  });
  script::g_front_end_controller.store(2);
  script::RequestJournal();
  InMainMenu(true);
  Tick();
  EXPECT_TRUE(locals.empty());
  InMainMenu();
  Tick();
  // Controller 2 arrives in both parameters: as the single byte at 0, then as the big-endian
  // integer 00 00 00 02 at 4. The three bytes between are padding.
  EXPECT_THAT(locals, ElementsAre(2, 0, 0, 0, 0, 0, 0, 2));
  EXPECT_EQ(ran_on, front_scene);
  EXPECT_TRUE(script::g_journal_from_versus.exchange(false));
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] Versus online: the Journal opens"));
}

TEST_F(MenuRequestsTest, DeliversOneInvitePerRequestAndRetriesADroppedOneOnTime) {
  std::int64_t now = 1'000'000'000;
  // The clock reads a local variable by reference, in nanoseconds, so the test moves time by
  // changing it and never has to sleep.
  script::testing::SetSteadyClock([&] { return now; });
  InMainMenu();
  // Two requests before a tick merge into one flag. The two ticks that follow therefore deliver a
  // single invite.
  script::RequestMatchInvite();
  script::RequestMatchInvite();
  vastrel().fields.deliverable_match_invites = 1;
  script::g_invite_retries.store(2);
  Tick();
  Tick();
  EXPECT_THAT(vastrel().calls, ElementsAre("DeliverMatchInvite"));
  // A delivered invite cancels the retries still planned, from 2 down to 0.
  EXPECT_EQ(script::g_invite_retries.load(), 0);

  // An invite that reached a party member; the game has none to take.
  vastrel().fields.member_match_invites = 1;
  script::g_invite_retries.store(1);
  Tick();
  // A delivery that finds nothing leaves the retry count as it was, so the invite can still be
  // tried again.
  EXPECT_EQ(script::g_invite_retries.load(), 1);

  // The retry is due at 3,000,000,000. The first tick runs at 1,000,000,000 and is too early, the
  // second is exactly on time, and the third finds the due time reset to 0, so one
  // RetryMatchInvite is recorded.
  script::g_invite_retry_at.store(now + 2'000'000'000);
  Tick();
  now += 2'000'000'000;
  Tick();
  Tick();
  EXPECT_THAT(vastrel().calls, ElementsAre("DeliverMatchInvite", "DeliverMatchInvite", "RetryMatchInvite"));
  EXPECT_EQ(script::g_invite_retry_at.load(), 0);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] Versus online: the match's invite is given to the game",
                                       "[Tolva online] Versus online: the match's invite was not there"));
}

}  // namespace
}  // namespace tolva::testing
