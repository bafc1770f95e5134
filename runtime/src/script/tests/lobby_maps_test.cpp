// The lobby's recent maps, the maps a lobby player lacks the pack of, the
// way back to the lobby, the host's notice and Return on a custom map.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "match_fixture.h"
#include "script/hooks.h"
#include "script/match.h"
#include "script/reflection.h"
#include "script/state.h"

namespace tolva::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the statements of a script body that uses only return, wide string
// constants, nothing and end of script; the text the body returns, or
// nullopt for a return of nothing or a token it does not know.
std::optional<std::u16string> RunReturningCode(const GuestBuilder& g, std::uint32_t code) {
  // The loop has no condition because it ends only through its returns. A body of 04 0B 53 reads a
  // return of nothing, goes round again, meets 0x53 and gives nullopt.
  for (std::uint32_t at = code;;) {
    std::uint8_t token = g.Get<std::uint8_t>(at++);
    if (token != 0x04) return std::nullopt;  // only return statements here
    std::uint8_t value = g.Get<std::uint8_t>(at++);
    if (value == 0x0B) continue;  // return nothing: the next statement is unreachable
    if (value != 0x34) return std::nullopt;
    std::u16string text;
    // The string is a run of 16-bit units closed by a zero unit. The zero is read but not passed
    // over, which does no harm because the function returns straight after.
    for (std::uint16_t unit; (unit = g.Get<std::uint16_t>(at)) != 0; at += 2) text.push_back(unit);
    return text;
  }
}

using LobbyMapsTest = MatchTest;

TEST_F(LobbyMapsTest, RemembersTheLastTwoLobbyMapsInLowerCase) {
  // Three maps go into a memory of two, so the oldest, MP_A, drops out. The list reads oldest
  // first, and the lookup below ignores case just as the storing does.
  for (const char* map : {"MP_A", "MP_B", "MP_C"}) script::RememberLobbyMap(map);
  EXPECT_EQ(script::RecentLobbyMaps(), "mp_b, mp_c");
  EXPECT_FALSE(script::IsRecentLobbyMap("MP_A"));
  EXPECT_TRUE(script::IsRecentLobbyMap("mp_B"));
  script::ForgetLobbyMaps();
  EXPECT_EQ(script::RecentLobbyMaps(), "");
}

TEST_F(LobbyMapsTest, TheNextMapCodeReturnsTheLobbysURL) {
  std::uint32_t code = script::LobbyNextMapCode(base);
  ASSERT_NE(code, 0u);
  // The second call must give the same address: the block is made once and then reused, so asking
  // again does not use up more guest memory.
  EXPECT_EQ(script::LobbyNextMapCode(base), code);
  EXPECT_EQ(RunReturningCode(g, code), u"dunstart?game=DunGameContent.DunPreGameLobbyGame?listen");
  // The block ends with a return of nothing and the end of the script.
  constexpr std::uint32_t kUrlUnits = 55;
  // Two bytes of tokens (04 34) and 55 units of two bytes put the string's end at code + 112. The
  // five bytes there are the zero unit (00 00), the return of nothing (04 0B) and the end of
  // script (53).
  EXPECT_THAT(g.GetBytes(code + 2 + 2 * kUrlUnits, 5), ElementsAre(0x00, 0x00, 0x04, 0x0B, 0x53));
}

// Builds just enough of the player, map summary and lobby GRI classes for the pack checks to find
// their properties by name. The helpers write at fixed offsets, so a property added or moved in
// the constructor must be matched in them.
class MapPackTest : public MatchTest {
 protected:
  MapPackTest() {
    pri_class = g.Class("DunPRI");
    // Both flags share the word at 0x60, so a player's bits are 1 for inactive, 2 for a bot and 0
    // for an active human.
    g.Property(pri_class, {.name = "bIsInactive", .kind = "BoolProperty", .offset = 0x60, .mask = 1});
    g.Property(pri_class, {.name = "bBot", .kind = "BoolProperty", .offset = 0x60, .mask = 2});
    g.Property(pri_class, {.name = "DLCFlag", .offset = 0x64});
    summary_class = g.Class("DunMapSummary");
    // These three have no explicit offset and follow one another from 0x60: a string of 12 bytes,
    // then DLCId at 0x6C, then the flag word at 0x70. Map() relies on this order.
    g.Property(summary_class, {.name = "MapName", .kind = "StrProperty", .element_size = 12});
    g.Property(summary_class, {.name = "DLCId"});
    g.Property(summary_class, {.name = "bHasPurchased", .kind = "BoolProperty", .mask = 1});
    std::uint32_t gri_class = g.Class("DunPreGameGRI");
    g.Property(gri_class, {.name = "PRIArray", .kind = "ArrayProperty", .element_size = 12});
    gri = g.Object(gri_class, "GRI");
  }
  // The pack flags are a bit set in which bit n stands for pack n, so a dlc_flag of 0b100 owns
  // pack 2 and 0 owns none.
  std::uint32_t Player(std::uint32_t bits, std::int32_t dlc_flag) {
    std::uint32_t pri = g.Object(pri_class, "PRI");
    g.Put<std::uint32_t>(pri + 0x60, bits);
    g.Put<std::int32_t>(pri + 0x64, dlc_flag);
    return pri;
  }
  std::uint32_t Map(std::string_view name, std::int32_t dlc, bool purchased = true) {
    std::uint32_t summary = g.Object(summary_class, "Summary");
    g.WriteFString(summary + 0x60, script::Utf16(name));
    g.Put<std::int32_t>(summary + 0x6C, dlc);
    g.Put<std::uint32_t>(summary + 0x70, purchased ? 1 : 0);
    return summary;
  }
  // Replaces the whole player list of the one GRI, so a test can change the lobby between checks
  // without a new object.
  void Players(const std::vector<std::uint32_t>& pris) { g.WriteObjectArray(gri + 0x60, pris); }
  std::uint32_t pri_class = 0, summary_class = 0, gri = 0;
};

TEST_F(MapPackTest, OnlyActiveHumanPlayersWithKnownPacksCanLackAMap) {
  std::uint32_t owner = Player(0, 0b100);
  struct Case {
    std::vector<std::uint32_t> players;
    std::int32_t dlc;
    bool lacked;
  };
  // The only player without the pack sits at index 64, just past the last one looked at, so the
  // map does not count as lacked.
  std::vector<std::uint32_t> many(64, owner);
  many.push_back(Player(0, 0));
  // Pack 2 is bit 2: the owner's 0b100 has it and a flag of 0 does not. Pack 0 needs no ownership,
  // pack 32 has no bit in a 32-bit flag, and -1 has every bit set, so none of these can be lacked.
  // The bot and the inactive player own nothing and still do not count.
  const Case cases[] = {
      {{owner, Player(0, 0)}, 2, true},
      {{owner, Player(0, 0)}, 0, false},
      {{owner, Player(0, 0)}, 32, false},
      {{owner, Player(0, -1)}, 2, false},
      {{owner, Player(2, 0)}, 2, false},  // a bot
      {{owner, Player(1, 0)}, 2, false},  // inactive
      {{owner}, 2, false},
      {many, 2, false},  // only the first 64 count
  };
  for (const Case& c : cases) {
    Players(c.players);
    EXPECT_EQ(script::MapPackLackedInLobby(base, gri, Map("MP_X", c.dlc)), c.lacked) << c.dlc;
  }
}

TEST_F(MapPackTest, AMapAlreadyLeftOutIsNeitherHiddenNorGivenBack) {
  Players({Player(0, 0)});
  std::uint32_t cls = g.Class("DunPreGameGRI");
  std::uint32_t build = g.Function(cls, {.name = "BuildSortedMapList",
                                         .locals = {{.name = "MapProviders", .kind = "ArrayProperty", .element_size = 12}}});
  ScriptCall call = g.Call(build, gri);
  // This map's purchased flag is clear from the start, while the next one has it set. The player
  // owns no packs, so both maps are lacked, but only the second can be hidden by the step.
  std::uint32_t clear = Map("MP_Clear", 3, false);
  std::uint32_t shown = Map("MP_Shown", 3);
  // The null entry in the middle must be skipped without ending the walk, or the map after it
  // would stay visible.
  const std::uint32_t maps[] = {clear, 0, shown};
  g.WriteObjectArray(call.locals, maps);
  // The step is run with this GRI marked as the one whose map list is being built, and the mark is
  // taken away right after.
  script::g_map_list_gri.store(gri);
  script::HideUnsharedMaps(base, call.frame);
  script::g_map_list_gri.store(0);
  EXPECT_EQ(g.Get<std::uint32_t>(shown + 0x70), 0u);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] The lobby's map list leaves out maps a player lacks: MP_Shown"));
  // Only what the step itself cleared is set again. Setting every flag in the list would offer a
  // map that had been left out beforehand.
  script::RestoreHiddenMaps(base);
  EXPECT_EQ(g.Get<std::uint32_t>(shown + 0x70), 1u);
  EXPECT_EQ(g.Get<std::uint32_t>(clear + 0x70), 0u);
  // A map that was left out can still be found by name, in any case, although this test never
  // notes a summary itself.
  EXPECT_EQ(script::MapSummaryNamed("mp_clear"), clear);
}

TEST_F(MapPackTest, RedrawsAVoteThatOffersAMapAPlayerLacks) {
  std::uint32_t cls = g.Class("DunPreGameGRI");
  g.Property(cls, {.name = "PRIArray", .kind = "ArrayProperty", .offset = 0x60, .element_size = 12});
  g.Property(cls, {.name = "Role", .kind = "ByteProperty", .offset = 0x70, .element_size = 1});
  g.Property(cls, {.name = "bGameVoteEnabled", .kind = "BoolProperty", .offset = 0x74, .mask = 1});
  g.Property(cls, {.name = "WinningMapName", .kind = "StrProperty", .offset = 0x80, .element_size = 12});
  g.Property(cls, {.name = "FirstMapName", .kind = "StrProperty", .offset = 0x8C, .element_size = 12});
  g.Property(cls, {.name = "SecondMapName", .kind = "StrProperty", .offset = 0x98, .element_size = 12});
  std::uint32_t draw = g.Function(cls, {.name = "InitializeMapSelectionInternal",
                                        .params = {{.name = "MatchModeIdx", .kind = "ByteProperty", .offset = 2, .element_size = 1}}});
  std::uint32_t vote = g.Object(cls, "GRI");
  g.Put<std::uint8_t>(vote + 0x70, 3);
  // The vote is on and WinningMapName stays empty, so it is still open. The player owns nothing,
  // which makes MP_Lacked (pack 4) the reason to redraw, while MP_Owned (pack 0) is open to all.
  g.Put<std::uint32_t>(vote + 0x74, 1);
  g.WriteFString(vote + 0x8C, u"MP_Lacked");
  g.WriteFString(vote + 0x98, u"MP_Owned");
  g.WriteObjectArray(vote + 0x60, std::vector<std::uint32_t>{Player(0, 0)});
  script::NoteMapSummary(base, Map("MP_Lacked", 4));
  script::NoteMapSummary(base, Map("MP_Owned", 0));

  // The step is handed only the player controller, so the vote must be reachable from it: its
  // WorldInfo leads to the world, and the world's GRI to the vote.
  std::uint32_t world_class = g.Class("WorldInfo");
  g.Property(world_class, {.name = "GRI", .kind = "ObjectProperty"});
  std::uint32_t world = g.Object(world_class, "World");
  g.Put<std::uint32_t>(world + 0x60, vote);
  std::uint32_t pc_class = g.Class("DunPC");
  g.Property(pc_class, {.name = "WorldInfo", .kind = "ObjectProperty"});
  g.Function(pc_class, {.name = "ServerSetDLCFlag"});
  std::uint32_t pc = g.Object(pc_class, "PC");
  g.Put<std::uint32_t>(pc + 0x60, world);
  ScriptCall call = g.Call(g.Function(pc_class, {.name = "ServerSetDLCFlag"}), pc);

  // No vote drawn yet in this run: nothing to redraw.
  script::RedrawVoteForMapPacks(call.ctx, base, pc);
  EXPECT_TRUE(bodies.Calls(kScriptBody).empty());

  script::g_vote_match_mode.store(6);
  bodies.On(kScriptBody, g.Bytecode(draw), [&](PPCContext& ctx, std::uint8_t* base) {
    std::uint32_t locals = script::LoadU32(base, ctx.r4.u32 + kFrameLocals);
    Note(fmt::format("draw on {:08X} mode {} drawing {}", script::LoadU32(base, ctx.r4.u32 + kFrameObject),
                     g.Get<std::uint8_t>(locals + 2), script::g_drawing_vote_maps.load()));
  });
  script::RedrawVoteForMapPacks(call.ctx, base, pc);
  EXPECT_THAT(calls(), ElementsAre(fmt::format("draw on {:08X} mode 6 drawing true", vote)));
  // The drawing flag covers the draw alone, but the choice to leave maps out outlasts it.
  EXPECT_FALSE(script::g_drawing_vote_maps.load());
  EXPECT_TRUE(script::g_vote_leaves_out_maps.load());
  // The draw borrows the caller's frame, so the frame's object must be the controller again or the
  // caller would go on with the wrong object.
  EXPECT_EQ(g.Get<std::uint32_t>(call.frame + kFrameObject), pc);
  // The class here has only the first two name properties, so the other two places in the list
  // read as "?".
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva online] The vote offers maps a player lacks (MP_Lacked): drawing it again",
                                       "[Tolva online] The vote's maps: MP_Lacked, MP_Owned, ?, ?"));

  // Once a map has won, the vote stays.
  calls().clear();
  g.WriteFString(vote + 0x80, u"MP_Owned");
  script::RedrawVoteForMapPacks(call.ctx, base, pc);
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(LobbyMapsTest, TellsTheHostAtMostEveryFourSecondsAndOnlyOnline) {
  LiveOnline();
  script::TellHostMapNotShared();
  // The second call comes 3.9 s after the first and is dropped. The third comes at exactly 4.0 s
  // and goes through, which gives two notices.
  Advance(3900ms);
  script::TellHostMapNotShared();
  Advance(100ms);
  script::TellHostMapNotShared();
  EXPECT_THAT(calls(), ElementsAre("vastrel::TellMapNotShared", "vastrel::TellMapNotShared"));
  EXPECT_EQ(log.texts().size(), 2u);
  FLAGS_network_mode_storage_() = "system_link";
  // The wait runs out first, so the time limit cannot be why no notice is sent. Over system link
  // only the log line is written: calls stay at two and lines rise to three.
  Advance(4s);
  script::TellHostMapNotShared();
  EXPECT_EQ(calls().size(), 2u);
  EXPECT_EQ(log.texts().size(), 3u);
}

TEST_F(LobbyMapsTest, ReturnAcceptsTheHighlightedCustomMap) {
  std::uint32_t cls = g.Class("UIScene_PregameLobby");
  g.Property(cls, {.name = "bIsInCustomMapSelection", .kind = "BoolProperty", .mask = 1});
  std::uint32_t selected = g.Function(cls, {.name = "OnCustomMapSelected", .params = {{.name = "MapId"}}});
  std::uint32_t filter = g.Function(cls, {.name = "FilterButtonInput"});
  std::uint32_t scene = g.Object(cls, "Lobby");
  g.Put<std::uint32_t>(scene + 0x60, 1);
  ScriptCall call = g.Call(filter, scene);
  bodies.On(kScriptBody, g.Bytecode(selected), [](PPCContext& ctx, std::uint8_t* base) {
    // The inner load takes the address of the locals from the frame, the outer one the MapId at
    // offset 0 of them.
    Note(fmt::format("OnCustomMapSelected({})", script::LoadU32(base, script::LoadU32(base, ctx.r4.u32 + kFrameLocals))));
  });

  EXPECT_FALSE(script::ConfirmCustomMapWithReturn(call.ctx, base, filter));  // nothing highlighted
  script::g_custom_map_id.store(5);
  EXPECT_TRUE(script::ConfirmCustomMapWithReturn(call.ctx, base, filter));
  EXPECT_THAT(calls(), ElementsAre("OnCustomMapSelected(5)"));
  // The highlighted map is used up by accepting it, so a second press does not accept it again.
  EXPECT_EQ(script::g_custom_map_id.load(), -1);
  // OnCustomMapSelected runs in the frame of FilterButtonInput. Both the function and the locals
  // must be back in place, because the caller still reads its own from there.
  EXPECT_EQ(g.Get<std::uint32_t>(call.frame + kFrameFunction), filter);
  EXPECT_EQ(g.Get<std::uint32_t>(call.frame + kFrameLocals), call.locals);
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva menus] Return accepts map 5 in the pre-game lobby"));

  // Outside the custom map list Return is the pad's.
  script::g_custom_map_id.store(5);
  g.Put<std::uint32_t>(scene + 0x60, 0);
  EXPECT_FALSE(script::ConfirmCustomMapWithReturn(call.ctx, base, filter));
}

}  // namespace
}  // namespace tolva::testing
