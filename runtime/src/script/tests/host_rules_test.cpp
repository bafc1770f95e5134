// The idle host, the stuck weapon switch, the host's pause and restart
// requests, each on its own timer.
#include <chrono>
#include <string>

#include <gmock/gmock.h>

#include "match_fixture.h"
#include "script/hooks.h"
#include "script/state.h"

namespace tolva::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each test lays out fake game objects in guest memory, calls a script function directly as a game
// tick would, moves the clock with Advance, then reads the recorded calls, the log and the memory.
// The rules act inside the called function, so a test ticks again after Advance to see what the
// elapsed time did.
class HostRulesTest : public MatchTest {
 protected:
  // A matchmade match's controller, its world and game, and its player input.
  struct Match {
    // Guest addresses rather than host pointers; 0 means not made yet.
    std::uint32_t input = 0;
    std::uint32_t controller = 0;
    std::uint32_t game = 0;
    std::uint32_t kicked = 0;
  };
  // Builds the chain the idle rule has to follow: the input is made with its controller, the
  // controller holds the world at +0x60, the world holds the game at +0x60, and the game holds the
  // idle limit at +0x60. Each class has its first property there, which is why the same offset
  // serves three times.
  Match MakeMatch(std::string_view controller_class, float max_idle) {
    std::uint32_t game_class = g.Class("DunGameTDM");
    g.Property(game_class, {.name = "MaxIdleTime", .kind = "FloatProperty"});
    std::uint32_t world_class = g.Class("WorldInfo");
    g.Property(world_class, {.name = "Game", .kind = "ObjectProperty"});
    std::uint32_t pc_class = g.Class(controller_class);
    g.Property(pc_class, {.name = "WorldInfo", .kind = "ObjectProperty"});
    Match m;
    m.kicked = g.Function(pc_class, {.name = "ClientWasKicked"});
    m.game = g.Object(game_class, "Game");
    g.Put<float>(m.game + 0x60, max_idle);
    std::uint32_t world = g.Object(world_class, "World");
    g.Put<std::uint32_t>(world + 0x60, m.game);
    m.controller = g.Object(pc_class, "PC");
    g.Put<std::uint32_t>(m.controller + 0x60, world);
    m.input = g.Object(g.Class("PlayerInput"), "Input", m.controller);
    bodies.On(kScriptBody, g.Bytecode(m.kicked), [](PPCContext& ctx, std::uint8_t* base) {
      Note(fmt::format("ClientWasKicked on {:08X}", script::LoadU32(base, ctx.r4.u32 + kFrameObject)));
    });
    return m;
  }
  void Tick(const Match& m) {
    // KickIdleHost gets only the context and the memory base, so the input as the call's object is
    // its way to the controller and the match.
    ScriptCall call = g.Call(g.Function(g.Class("PlayerInput"), {.name = "PlayerInput"}), m.input);
    script::KickIdleHost(call.ctx, base);
  }
  // Call it before the first Tick, which reads this status. The huge idle time checks that time
  // before the match does not count: the first tick must start a count, not warn or leave at once.
  void Host() {
    LiveOnline();
    vastrel().fields.status.in_match = true;
    vastrel().fields.status.host = true;
    fakes().seconds_since_activity = 1e9;  // nothing done since long before the match
  }
};

TEST_F(HostRulesTest, AnIdleHostIsWarnedThenLeavesTheMatchThenIsSentBack) {
  Match m = MakeMatch("DunPC_MP", 300.0f);
  Host();
  Tick(m);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] Hosting a matchmade match: idle after 300 s with nothing done"));
  // The warning is due 15 s before the limit, at 300 - 15 = 285 s. At 284 s the log still has only
  // its first line.
  Advance(284s);
  Tick(m);
  EXPECT_EQ(log.texts().size(), 1u);
  Advance(1s);
  Tick(m);
  EXPECT_TRUE(log.Contains("[Tolva online] The match's host has done nothing for 285 s of 300: warned"));
  // 285 + 15 = 300 s, the limit itself, is already enough to leave.
  Advance(15s);
  Tick(m);
  EXPECT_THAT(calls(), ElementsAre("vastrel::LeaveMatch"));
  EXPECT_TRUE(log.Contains("nothing for 300 s: it leaves the match on Vastrel, then the game"));
  // The game's own kick follows 1.5 s after LeaveMatch, so at 1499 ms there is still one call, and
  // the next millisecond brings the second.
  Advance(1499ms);
  Tick(m);
  EXPECT_THAT(calls(), ElementsAre("vastrel::LeaveMatch"));
  Advance(1ms);
  Tick(m);
  EXPECT_THAT(calls(), ElementsAre("vastrel::LeaveMatch", fmt::format("ClientWasKicked on {:08X}", m.controller)));
  EXPECT_TRUE(script::g_left_lobby_by_choice.load());
  EXPECT_TRUE(log.Contains("[Tolva online] The idle host's game is removed from the match (ClientWasKicked)"));
}

TEST_F(HostRulesTest, AnInputTakesTheWarningBackAndTheCountRestartsFromIt) {
  Match m = MakeMatch("DunPC_MP", 300.0f);
  Host();
  Tick(m);
  // Past the 285 s warning but short of the 300 s limit, so there is a warning to take back.
  Advance(290s);
  Tick(m);
  fakes().seconds_since_activity = 0.0;
  Tick(m);
  EXPECT_TRUE(log.Contains("[Tolva online] The idle host is back (0 s idle)"));
  // One second under the limit. The clock has not moved since the input; only the reported
  // activity has aged, and that must not make the host leave.
  fakes().seconds_since_activity = 299.0;
  Tick(m);
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(HostRulesTest, WatchesOnlyMatchmadeMatchesItHostsAndKeepsTheGameFromKickingWhenOff) {
  // A campaign controller is never watched.
  Match campaign = MakeMatch("DunPC", 300.0f);
  Host();
  Tick(campaign);
  EXPECT_THAT(log.texts(), IsEmpty());

  // Nor a match this machine does not host.
  Match m = MakeMatch("DunPC_MP", 300.0f);
  // Only the host flag changes here; the controller class and in_match would both qualify.
  vastrel().fields.status.host = false;
  Tick(m);
  EXPECT_THAT(log.texts(), IsEmpty());

  // With idle kicks off the game's limit is 0 on every tick and nobody leaves.
  vastrel().fields.status.host = true;
  FLAGS_online_idle_kick_storage_() = false;
  // The ticks fall at 0, 400 and 800 s, so the last two are well past the original 300 s limit and
  // would show a departure if the host were still being watched.
  for (int i = 0; i < 3; ++i) {
    Tick(m);
    EXPECT_EQ(g.Get<float>(m.game + 0x60), 0.0f);
    // Puts the limit back as if the game had set it again. A zero written only on the first tick
    // would fail the check on the second pass.
    g.Put<float>(m.game + 0x60, 300.0f);
    Advance(400s);
  }
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(log.texts(), IsEmpty());
}

class WeaponSwitchTest : public HostRulesTest {
 protected:
  // The controller reaches its pawn through MyDunPawn at +0x60. In the pawn, Role is the byte at
  // +0x60 and the switch flag is bit 4 of the word at +0x64.
  WeaponSwitchTest() {
    std::uint32_t pawn_class = g.Class("DunPawn");
    g.Property(pawn_class, {.name = "Role", .kind = "ByteProperty", .element_size = 1});
    g.Property(pawn_class, {.name = "bSwitchingWeapons", .kind = "BoolProperty", .offset = 0x64, .mask = 4});
    std::uint32_t pc_class = g.Class("DunPC_MP");
    g.Property(pc_class, {.name = "MyDunPawn", .kind = "ObjectProperty"});
    pawn = g.Object(pawn_class, "DunPawn_7");
    controller = g.Object(pc_class, "PC");
    g.Put<std::uint32_t>(controller + 0x60, pawn);
    input = g.Object(g.Class("PlayerInput"), "Input", controller);
  }
  // Tests the one bit, as a bool property shares its 32-bit word with others.
  bool Switching() const { return (g.Get<std::uint32_t>(pawn + 0x64) & 4) != 0; }
  std::uint32_t pawn = 0, controller = 0, input = 0;
};

TEST_F(WeaponSwitchTest, ClearsAClientsStuckSwitchAfterTwoSecondsNeverOnTheHostNorWhilePaused) {
  // On the host the flag is the game's.
  g.Put<std::uint8_t>(pawn + 0x60, 3);
  g.Put<std::uint32_t>(pawn + 0x64, 4);
  script::ClearStuckWeaponSwitch(base, input);
  Advance(5s);
  script::ClearStuckWeaponSwitch(base, input);
  EXPECT_TRUE(Switching());

  // Role 1 makes this machine a client. The 5 s spent with role 3 must not count: the timer starts
  // at the next call, so 1999 ms later the flag still stands.
  g.Put<std::uint8_t>(pawn + 0x60, 1);
  script::ClearStuckWeaponSwitch(base, input);
  Advance(1999ms);
  script::ClearStuckWeaponSwitch(base, input);
  EXPECT_TRUE(Switching());
  // A pause forgets the timer: the two seconds start again after it.
  script::g_paused.store(true);
  // The timer is dropped by a call made during the pause, so this call is needed; setting g_paused
  // alone runs nothing.
  script::ClearStuckWeaponSwitch(base, input);
  script::g_paused.store(false);
  // The new timer starts at the first call after the pause, not when the pause ends. Had the old
  // one survived, the call after this second would see 1999 + 1000 = 2999 ms and clear the flag.
  Advance(1s);
  script::ClearStuckWeaponSwitch(base, input);
  Advance(1999ms);
  script::ClearStuckWeaponSwitch(base, input);
  EXPECT_TRUE(Switching());
  // 1999 + 1 = 2000 ms since the timer restarted: exactly two seconds is enough.
  Advance(1ms);
  script::ClearStuckWeaponSwitch(base, input);
  EXPECT_FALSE(Switching());
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva co-op] A weapon switch was stuck for 2.0 s on this client's "
                                       "DunPawn_7: cleared, it can fire again"));
}

class PauseAndRestartTest : public HostRulesTest {
 protected:
  // Role is the byte at +0x60 and Pawn the word at +0x64 of the controller. Only the two Server
  // functions get a noting body; ClientUpdateHostPause is handed to NoteHostPause as a prepared
  // call instead.
  PauseAndRestartTest() {
    pc_class = g.Class("DunPC_MP");
    g.Property(pc_class, {.name = "Role", .kind = "ByteProperty", .element_size = 1});
    g.Property(pc_class, {.name = "Pawn", .kind = "ObjectProperty", .offset = 0x64});
    verify = g.Function(pc_class, {.name = "ServerVerifyPausedState"});
    update = g.Function(pc_class, {.name = "ClientUpdateHostPause",
                                   .params = {{.name = "bNowPaused", .kind = "BoolProperty", .mask = 1}}});
    restart = g.Function(pc_class, {.name = "ServerRestartPlayer"});
    controller = g.Object(pc_class, "PC");
    bodies.On(kScriptBody, g.Bytecode(verify), [](PPCContext&, std::uint8_t*) { Note("ServerVerifyPausedState"); });
    bodies.On(kScriptBody, g.Bytecode(restart), [](PPCContext&, std::uint8_t*) { Note("ServerRestartPlayer"); });
  }
  std::uint32_t pc_class = 0, verify = 0, update = 0, restart = 0, controller = 0;
};

TEST_F(PauseAndRestartTest, AClientAsksAPausedHostEveryTwoSecondsUntilItSaysItGoesOn) {
  g.Put<std::uint8_t>(controller + 0x60, 1);  // a copy of the host's: a client
  ScriptCall paused = g.Call(update, controller);
  // bNowPaused is the first parameter, so it is bit 1 of the first word of the locals.
  g.Put<std::uint32_t>(paused.locals, 1);
  script::NoteHostPause(paused.ctx, base, update);
  ScriptCall tick = g.Call(g.Function(pc_class, {.name = "PlayerTick"}), controller);
  // Nine ticks half a second apart cover 0 to 4 s. Asking at 2 s and 4 s gives the two expected
  // calls; one more at 0 s would make three.
  for (int i = 0; i < 9; ++i) {
    script::AskHostAboutPause(tick.ctx, base);
    // Asking runs another script function in the middle of this tick. r3 and the frame's object
    // must still be the controller afterwards, or the tick's own code would go on with the wrong
    // object.
    EXPECT_EQ(tick.ctx.r3.u32, controller);
    EXPECT_EQ(g.Get<std::uint32_t>(tick.frame + kFrameObject), controller);
    Advance(500ms);
  }
  EXPECT_THAT(calls(), ElementsAre("ServerVerifyPausedState", "ServerVerifyPausedState"));

  g.Put<std::uint32_t>(paused.locals, 0);
  script::NoteHostPause(paused.ctx, base, update);
  // Longer than two intervals, so a request still pending would show up as a third call.
  Advance(5s);
  script::AskHostAboutPause(tick.ctx, base);
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva co-op] The host paused: this client asks it every 2 s while the message is up",
                          "[Tolva co-op] The host is no longer paused: the message goes"));
}

TEST_F(PauseAndRestartTest, TheHostRepeatsARestartForOneAndAHalfSecondsOrUntilThereIsACharacter) {
  g.Put<std::uint8_t>(controller + 0x60, 3);  // the host's own
  ScriptCall request = g.Call(restart, controller);
  // This input is made without a controller, so the repeats have to come from the noted request
  // and not from whoever is ticking.
  ScriptCall tick = g.Call(g.Function(g.Class("PlayerInput"), {.name = "PlayerInput"}), g.Object(g.Class("PlayerInput"), "In"));
  script::NoteRestartRequest(request.ctx, base, restart);
  script::RepeatRestartRequests(tick.ctx, base);
  // The limit is inclusive: the ticks at 0 and 1500 ms each repeat the request, the one at 1501 ms
  // does not.
  Advance(1500ms);
  script::RepeatRestartRequests(tick.ctx, base);
  Advance(1ms);
  script::RepeatRestartRequests(tick.ctx, base);
  EXPECT_THAT(calls(), ElementsAre("ServerRestartPlayer", "ServerRestartPlayer"));
  EXPECT_EQ(g.Get<std::uint32_t>(tick.frame + kFrameObject), tick.object);

  calls().clear();
  // The first request has run out, so a new one is noted to test the other way it can end.
  script::NoteRestartRequest(request.ctx, base, restart);
  // No object is made at this address; a Pawn that is not null is what counts as having a
  // character.
  g.Put<std::uint32_t>(controller + 0x64, 0x90000000);  // it has its character
  script::RepeatRestartRequests(tick.ctx, base);
  // The second tick shows that the request was dropped by the first: the log line appears once.
  script::RepeatRestartRequests(tick.ctx, base);
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva co-op] A client's controller has its character: no more requests "
                                       "repeated for it"));

  // A client's own request is the host's business, not this machine's.
  g.Put<std::uint8_t>(controller + 0x60, 1);
  // Without a Pawn again, the role is the one thing left that can stop the repeats.
  g.Put<std::uint32_t>(controller + 0x64, 0);
  script::NoteRestartRequest(request.ctx, base, restart);
  script::RepeatRestartRequests(tick.ctx, base);
  EXPECT_THAT(calls(), IsEmpty());
}

}  // namespace
}  // namespace tolva::testing
