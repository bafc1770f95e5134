// The lobby of a playlist match opened like a custom one: bytecode patches of
// its match-mode and invite checks, a team for each joiner, the waiting
// invite and the glow source.
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "match_fixture.h"
#include "script/hooks.h"
#include "script/match.h"
#include "script/reflection.h"
#include "testing/online_state.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The patch tests build a function whose bytecode is written by hand, let the script code edit
// those bytes in place, and read them back. The other tests use plain objects and look at property
// bits, calls and the log. Several of the tested functions act or report once, so a test with a
// second case first forgets that state.
class LobbyJoinTest : public MatchTest {
 protected:
  // A function with a field `field` and this bytecode (its length at +0x50).
  std::uint32_t Patchable(std::string_view name, std::string_view field, std::vector<std::uint8_t> code) {
    // The named field comes first and Other second, which are indexes 0 and 1 for FieldOf. Other
    // lets a test write a compare that looks right but reads another field.
    std::uint32_t fn = g.Function(g.Class("DunPreGameGRI"), {.name = std::string(name),
                                                             .locals = {{.name = std::string(field), .kind = "ByteProperty", .element_size = 1},
                                                                        {.name = "Other", .kind = "ByteProperty", .element_size = 1}}});
    std::uint32_t at = g.Alloc(static_cast<std::uint32_t>(code.size()) + 4);
    g.PutBytes(at, code);
    // Replaces the function's bytecode pointer at +0x4C. The length at +0x50 has to match, as a
    // search of the code needs to know where it ends.
    g.Put<std::uint32_t>(fn + 0x4C, at);
    g.Put<std::uint32_t>(fn + 0x50, static_cast<std::uint32_t>(code.size()));
    return fn;
  }
  // Appends one 13-byte compare: the field's address is at bytes 6 to 9, high byte first as guest
  // memory is big-endian, and the mode constant is at byte 11.
  static void AddCompare(std::vector<std::uint8_t>& code, std::uint32_t field, std::uint8_t mode) {
    code.insert(code.end(), {0x9A, 0x00, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(field >> 24),
                             static_cast<std::uint8_t>(field >> 16), static_cast<std::uint8_t>(field >> 8),
                             static_cast<std::uint8_t>(field), 0x2C, mode, 0x07});
  }
  // The function's field at `index` in its field list.
  std::uint32_t FieldOf(std::uint32_t fn, int index) {
    // Follows the linked list from its head, one step for each index. Callers stay within the two
    // locals that Patchable declares.
    std::uint32_t field = g.Get<std::uint32_t>(fn + kStructChildren);
    for (int i = 0; i < index; ++i) field = g.Get<std::uint32_t>(field + kFieldNext);
    return field;
  }
  // Reads back the constant of each compare, the byte a patch changes. With a stride of 13 and an
  // offset of 11, they are at 11, 24, 37 and so on.
  std::vector<std::uint8_t> Constants(std::uint32_t fn, std::size_t compares) {
    std::vector<std::uint8_t> out;
    std::uint32_t code = g.Bytecode(fn);
    for (std::size_t i = 0; i < compares; ++i) out.push_back(g.Get<std::uint8_t>(code + 13 * i + 11));
    return out;
  }
};

TEST_F(LobbyJoinTest, TheJoinInProgressPatchTurnsEveryPlaylistCompareOfTheMatchMode) {
  // The code contains the address of the function's own field, which exists only once the function
  // does. So 65 zero bytes hold the place for five compares and are overwritten below.
  std::uint32_t fn = Patchable("HandleGameSessionJIP", "MatchMode", std::vector<std::uint8_t>(5 * 13));
  std::uint32_t mode = FieldOf(fn, 0), other = FieldOf(fn, 1);
  std::vector<std::uint8_t> code;
  AddCompare(code, mode, 4);
  AddCompare(code, mode, 5);
  // This compare and the one with 5 must survive: a patch has to match both the field and the
  // constant 4.
  AddCompare(code, other, 4);
  AddCompare(code, mode, 4);
  AddCompare(code, mode, 4);
  g.PutBytes(g.Bytecode(fn), code);
  script::LetLobbyMatchBeJoined(base, fn);
  // 0xFF in place of 4 makes the compare fail for mode 4. The first, fourth and fifth are turned,
  // hence the 3 in the log.
  EXPECT_THAT(Constants(fn, 5), ElementsAre(0xFF, 5, 4, 0xFF, 0xFF));
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva online] A playlist match from the lobby is joined as a custom one (3 compares)"));
}

TEST_F(LobbyJoinTest, TheVotePatchTurnsTheFirstOrTheLastCompareOnceForEachFunction) {
  for (bool last : {false, true}) {
    std::uint32_t fn = Patchable(last ? "InitializeMapSelectionInternal" : "UpdateCountdowns", "MatchModeIdx",
                                 std::vector<std::uint8_t>(26));
    std::vector<std::uint8_t> code;
    AddCompare(code, FieldOf(fn, 0), 4);
    AddCompare(code, FieldOf(fn, 0), 4);
    g.PutBytes(g.Bytecode(fn), code);
    // The caller owns the flag, one for each function, so patching UpdateCountdowns does not stop
    // the patch of InitializeMapSelectionInternal.
    std::atomic<bool> done{false};
    script::LetPlaylistLobbyVote(base, fn, done, last);
    EXPECT_THAT(Constants(fn, 2), last ? ElementsAre(4, 0xFF) : ElementsAre(0xFF, 4));
    // One compare with 4 is still there after the first call. Without the done flag, this second
    // call would find it and turn it too.
    script::LetPlaylistLobbyVote(base, fn, done, last);
    EXPECT_THAT(Constants(fn, 2), last ? ElementsAre(4, 0xFF) : ElementsAre(0xFF, 4));
  }
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] UpdateCountdowns: a playlist match's lobby votes",
                                       "[Tolva online] InitializeMapSelectionInternal: a playlist match's lobby votes"));

  // A failed first attempt is not tried again, and says so once.
  log.sink().clear();
  // Two bytes cannot hold a 13-byte compare, so the search must fail.
  std::uint32_t fn = Patchable("UpdateCountdowns", "MatchModeIdx", {0x04, 0x0B});
  std::atomic<bool> done{false};
  script::LetPlaylistLobbyVote(base, fn, done, false);
  script::LetPlaylistLobbyVote(base, fn, done, false);
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva online] UpdateCountdowns does not compare the match mode with 4 as expected"));
}

TEST_F(LobbyJoinTest, PreLoginStopsFindingTheInviteOptionInFifteenBytesOrMore) {
  // The explicit length keeps the terminating zero: 1 + 13 + 1 = 15 bytes. The literal is split
  // because the b would otherwise be read as another hex digit of the \x1F escape.
  const std::string option("\x1F" "bIsFromInvite\0", 15);
  std::uint32_t exact = Patchable("PreLogin", "Options", std::vector<std::uint8_t>(option.begin(), option.end()));
  script::LetInvitesIntoLobby(base, exact);
  // Byte 0 is the 0x1F and the name fills bytes 1 to 13, so this is its final e. With an X there
  // the name no longer matches the option, while the length of the code stays the same.
  EXPECT_EQ(g.Get<std::uint8_t>(g.Bytecode(exact) + 13), 'X');
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] The lobby lets in those who join it"));

  // The patch is attempted once, so its state must be forgotten before the failing case can run.
  script::testing::ForgetLobbyJoinState();
  log.sink().clear();
  // One byte less drops the terminating zero, leaving 14 bytes: too short to hold the whole
  // pattern.
  std::uint32_t short_code = Patchable("PreLogin", "Options", std::vector<std::uint8_t>(option.begin(), option.end() - 1));
  script::LetInvitesIntoLobby(base, short_code);
  // The failed attempt counts as the one attempt, so passing another function adds no line to the
  // log.
  script::LetInvitesIntoLobby(base, exact);
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva online] The lobby's PreLogin does not check bIsFromInvite as expected"));
}

class LobbyTeamTest : public MatchTest {
 protected:
  // Lays out what the team choice reads: the controller's PRI, the PRI's Team, and the game's
  // Teams with a Size in each, all at +0x60 of their object.
  LobbyTeamTest() {
    std::uint32_t team_class = g.Class("DunTeamInfo");
    g.Property(team_class, {.name = "Size"});
    pri_class = g.Class("DunPRI");
    g.Property(pri_class, {.name = "Team", .kind = "ObjectProperty"});
    std::uint32_t pc_class = g.Class("DunPC");
    g.Property(pc_class, {.name = "PlayerReplicationInfo", .kind = "ObjectProperty"});
    game_class = g.Class("DunPreGameLobbyGame");
    g.Property(game_class, {.name = "Teams", .kind = "ArrayProperty", .element_size = 12});
    change_team = g.Function(game_class, {.name = "ChangeTeam", .params = {{.name = "Other", .kind = "ObjectProperty"}, {.name = "N"}}});
    game = g.Object(game_class, "Game");
    pri = g.Object(pri_class, "PRI");
    pc = g.Object(pc_class, "PC");
    g.Put<std::uint32_t>(pc + 0x60, pri);
    for (int i = 0; i < 3; ++i) teams.push_back(g.Object(team_class, "Team"));
    // Notes the two parameters, the controller at +0 and the team index at +4, and assigns
    // nothing. The PRI therefore still has no team when a test joins a second time.
    bodies.On(kScriptBody, g.Bytecode(change_team), [this](PPCContext& ctx, std::uint8_t* base) {
      std::uint32_t locals = script::LoadU32(base, ctx.r4.u32 + kFrameLocals);
      Note(fmt::format("ChangeTeam({:08X}, {})", script::LoadU32(base, locals), script::LoadU32(base, locals + 4)));
    });
  }
  // GiveLobbyPlayerATeam runs within a PostLogin call on the game, whose context it uses to call
  // ChangeTeam.
  void Join() {
    ScriptCall call = g.Call(g.Function(game_class, {.name = "PostLogin"}), game);
    script::GiveLobbyPlayerATeam(call.ctx, base, game, pc);
  }
  std::uint32_t pri_class = 0, game_class = 0, change_team = 0, game = 0, pri = 0, pc = 0;
  std::vector<std::uint32_t> teams;
};

TEST_F(LobbyTeamTest, AJoinerWithoutATeamGoesToTheFirstSmallestTeam) {
  // Teams 1 and 2 tie at one player each; the lower index wins, so the expected call names team 1.
  const std::int32_t sizes[] = {3, 1, 1};
  for (int i = 0; i < 3; ++i) g.Put<std::int32_t>(teams[i] + 0x60, sizes[i]);
  g.WriteObjectArray(game + 0x60, teams);
  Join();
  // An array with a count of 0: with no team to compare, the joiner is sent to team 0.
  g.WriteArray(game + 0x60, 4, 0);
  Join();
  EXPECT_THAT(calls(), ElementsAre(fmt::format("ChangeTeam({:08X}, 1)", pc), fmt::format("ChangeTeam({:08X}, 0)", pc)));
  EXPECT_TRUE(log.Contains("[Tolva online] A player who joined the lobby gets a team (team 00000000, inactive false, "
                           "in PRIArray false)"));

  calls().clear();
  log.sink().clear();
  // A player who already has a team is left alone, even though the Teams array is empty at this
  // point.
  g.Put<std::uint32_t>(pri + 0x60, teams[0]);
  Join();
  EXPECT_THAT(calls(), IsEmpty());
  EXPECT_THAT(log.texts(), IsEmpty());
}

TEST_F(LobbyJoinTest, OpensTheLobbysSettingsAndSaysWhatTheyWere) {
  std::uint32_t cls = g.Class("DunPreGameLobbyGame");
  g.Property(cls, {.name = "PartySettings", .kind = "ObjectProperty"});
  g.Property(cls, {.name = "PreGameGameSettings", .kind = "ObjectProperty"});
  g.Property(cls, {.name = "bUsingArbitration", .kind = "BoolProperty", .mask = 1});
  std::uint32_t game = g.Object(cls, "Game");
  g.Put<std::uint32_t>(game + 0x68, 1);
  // Both settings objects are still null. Their old values are logged as -2, and the game's own
  // arbitration flag is cleared all the same.
  script::LetLobbyBeJoined(base, game);
  EXPECT_EQ(g.Get<std::uint32_t>(game + 0x68), 0u);

  std::uint32_t settings_class = g.Class("DunGameSettings");
  // The three bools share the word at +0x60, told apart by the masks 1, 2 and 4.
  g.Property(settings_class, {.name = "bAllowInvites", .kind = "BoolProperty", .offset = 0x60, .mask = 1});
  g.Property(settings_class, {.name = "bAllowJoinInProgress", .kind = "BoolProperty", .offset = 0x60, .mask = 2});
  g.Property(settings_class, {.name = "bUsesArbitration", .kind = "BoolProperty", .offset = 0x60, .mask = 4});
  std::uint32_t settings = g.Object(settings_class, "Settings");
  g.Put<std::uint32_t>(settings + 0x60, 4);
  g.Put<std::uint32_t>(game + 0x60, settings);
  // One object serves as both the party's and the game's settings, so all the changes end up in a
  // single word.
  g.Put<std::uint32_t>(game + 0x64, settings);
  script::LetLobbyBeJoined(base, game);
  // The word goes from 4 to 3: invites (1) and join in progress (2) are set, arbitration (4) is
  // cleared. The log gives the values from before, 0, 0 and 1.
  EXPECT_EQ(g.Get<std::uint32_t>(settings + 0x60), 3u);
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva online] The lobby can be joined (party invites were -2, join in progress was -2, "
                          "arbitration was -2 in the settings and 1 in the game)",
                          "[Tolva online] The lobby can be joined (party invites were 0, join in progress was 0, "
                          "arbitration was 1 in the settings and 0 in the game)"));
}

TEST_F(LobbyJoinTest, DeliversAWaitingInviteOnce) {
  script::DeliverWaitingInvite("its session cleanup has run");
  // A value other than 0 means an invite is waiting. The call before this finds none and does
  // nothing; the first one after it delivers, and the last has nothing left to deliver.
  script::g_invite_waits_since.store(5);
  script::DeliverWaitingInvite("its session cleanup has run");
  script::DeliverWaitingInvite("its session cleanup has run");
  EXPECT_THAT(calls(), ElementsAre("vastrel::DeliverMatchInvite"));
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] The match's invite is delivered: its session cleanup has run"));
}

TEST_F(LobbyJoinTest, MarksTheGlowSourceOnlyThroughASingleBitBool) {
  std::uint32_t base_class = g.Class("OnlineProfileSettings");
  g.Property(base_class, {.name = "bIsOronDev", .kind = "BoolProperty", .offset = 0x70, .mask = 8});
  // The property is declared on the parent class, so the lookup has to climb from
  // DunProfileSettings to find it.
  std::uint32_t cls = g.Class("DunProfileSettings", base_class);
  std::uint32_t profile = g.Object(cls, "Profile");
  script::MarkGlowSource(base, profile);
  script::MarkGlowSource(base, profile);
  EXPECT_EQ(g.Get<std::uint32_t>(profile + 0x70), 8u);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] The Vastrel account starts the glow contagion"));

  script::testing::ForgetLobbyJoinState();
  log.sink().clear();
  std::uint32_t int_class = g.Class("DunProfileSettings");
  // Same name and offset but no mask. Writing a flag here would change a whole number, so the
  // property is treated as not found and the word stays 0.
  g.Property(int_class, {.name = "bIsOronDev", .offset = 0x70});
  std::uint32_t other = g.Object(int_class, "Profile");
  script::MarkGlowSource(base, other);
  EXPECT_EQ(g.Get<std::uint32_t>(other + 0x70), 0u);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] DunProfileSettings.bIsOronDev not found; no glow"));
}

}  // namespace
}  // namespace tolva::testing
