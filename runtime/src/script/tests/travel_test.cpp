// Campaign travel URLs rewritten in guest memory: no listen server unless
// hosting System Link, and the add-on campaign's first chapter when chosen.
#include <string>

#include <gmock/gmock.h>

#include "match_fixture.h"
#include "script/hooks.h"
#include "script/reflection.h"
#include "script/state.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TravelTest : public MatchTest {
 protected:
  // Reads the result through the same FString address: the rewrite happens in place, and a string
  // that had to grow keeps its header where it was.
  std::string Patch(std::string_view url) {
    std::uint32_t at = g.FString(url);
    PPCContext ctx{};
    script::PatchTravelURL(ctx, base, at);
    return script::FStringText(base, at);
  }
};

TEST_F(TravelTest, RewritesOnlyCampaignTravel) {
  struct Case {
    std::string_view url;
    bool add_on;
    bool system_link;
    std::string_view want;
  };
  // The map name and the option listen match in either case, and listen goes only as a whole
  // option between the separators ?, & and #, so listenserver and listen=1 stay. With the add-on
  // chosen, chapters 5 and 30 and an empty chapter become 31, and a loadcheckpoint after a
  // replaced chapter is dropped; 33 keeps its own. The twenty-digit chapter must count as large
  // and not wrap round to a small number. Other maps keep their URL whole.
  const Case cases[] = {
      {"dungame_p?Listen", false, false, "dungame_p"},
      {"dungame_p?Listen", false, true, "dungame_p?Listen"},
      {"DunGame_P?listen?chapter=3", false, false, "DunGame_P?chapter=3"},
      {"DunGame_P?a=1&listen", false, false, "DunGame_P?a=1"},
      {"DunGame_P?listen#x", false, false, "DunGame_P#x"},
      {"DunGame_P?listen&listen?b", false, false, "DunGame_P?b"},
      {"DunGame_P?listenserver", false, false, "DunGame_P?listenserver"},
      {"DunGame_P?listen=1", false, false, "DunGame_P?listen=1"},
      {"DunGame_P?listen&chapter=5?loadcheckpoint", true, false, "DunGame_P?chapter=31"},
      {"DunGame_P?chapter=33?loadcheckpoint", true, false, "DunGame_P?chapter=33?loadcheckpoint"},
      {"DunGame_P?chapter=?x", true, false, "DunGame_P?chapter=31?x"},
      {"DunGame_P?chapter=30", true, false, "DunGame_P?chapter=31"},
      {"DunGame_P?chapter=99999999999999999999", true, false, "DunGame_P?chapter=99999999999999999999"},
      {"DunGame_P?chapter=4", false, false, "DunGame_P?chapter=4"},
      {"MP_Marrowgate?listen?chapter=3", true, false, "MP_Marrowgate?listen?chapter=3"},
      {"dunstart?listen", true, false, "dunstart?listen"},
  };
  for (const Case& c : cases) {
    script::g_dlc_campaign_chosen.store(c.add_on);
    fakes().hosting_system_link = c.system_link;
    EXPECT_EQ(Patch(c.url), c.want) << c.url;
  }
  // Two cases share this URL and differ only in the System Link setting: the host keeps it and
  // logs that, the other logs the old and the new text.
  EXPECT_TRUE(log.Contains("[Tolva campaign] System Link host: travel URL keeps listen: 'dungame_p?Listen'"));
  EXPECT_TRUE(log.Contains("[Tolva campaign] Travel URL: 'dungame_p?Listen' -> 'dungame_p'"));
}

TEST_F(TravelTest, GrowsTheStringOnlyWhenTheNewURLDoesNotFit) {
  script::g_dlc_campaign_chosen.store(true);
  // This takes 19 characters and a terminator, 20 in all; with 31 in place of 5 the new URL needs
  // 21, one more than there is room for.
  std::uint32_t longer = g.FString("DunGame_P?chapter=5");
  PPCContext ctx{};
  // Marker values: the growth call gets its own arguments in r3 and r5, and the caller must still
  // find 1 and 5 there afterwards.
  ctx.r3.u64 = 1;
  ctx.r5.u64 = 5;
  script::PatchTravelURL(ctx, base, longer);
  EXPECT_EQ(script::FStringText(base, longer), "DunGame_P?chapter=31");
  // The count at +4 and the capacity at +8 both include the terminator.
  EXPECT_EQ(g.Get<std::uint32_t>(longer + 4), 21u);
  EXPECT_EQ(g.Get<std::uint32_t>(longer + 8), 21u);
  ASSERT_EQ(bodies.Calls(kGrowArray).size(), 1u);
  EXPECT_EQ(bodies.Calls(kGrowArray)[0].r3, longer);
  // The new size is asked for in characters, 21, with the 2 bytes of a UTF-16 unit as element size
  // in r5.
  EXPECT_EQ(bodies.Calls(kGrowArray)[0].r4, 21u);
  EXPECT_EQ(bodies.Calls(kGrowArray)[0].r5, 2u);
  EXPECT_EQ(ctx.r3.u64, 1u);
  EXPECT_EQ(ctx.r5.u64, 5u);

  // Here 35 characters and a terminator make 36 and the new URL needs 21, so it goes into the old
  // storage and the number of growth calls stays at one.
  std::uint32_t shorter = g.FString("DunGame_P?chapter=12?loadcheckpoint");
  script::PatchTravelURL(ctx, base, shorter);
  EXPECT_EQ(script::FStringText(base, shorter), "DunGame_P?chapter=31");
  EXPECT_EQ(g.Get<std::uint32_t>(shorter + 8), 36u);  // the capacity stays
  EXPECT_EQ(bodies.Calls(kGrowArray).size(), 1u);
}

TEST_F(TravelTest, LeavesABrokenOrUngrowableStringAlone) {
  std::uint32_t broken = g.FString("DunGame_P?listen");
  // A capacity of 3 cannot hold the count of 17, so the header is not believed and even the listen
  // option stays.
  g.Put<std::uint32_t>(broken + 8, 3);
  PPCContext ctx{};
  script::PatchTravelURL(ctx, base, broken);
  EXPECT_EQ(g.Get<std::uint32_t>(broken + 4), 17u);
  EXPECT_THAT(log.texts(),
              ElementsAre("[Tolva travel] Invalid FString capacity (count=17, max=3); URL left unchanged"));

  // The guest's growth gives no storage.
  script::g_dlc_campaign_chosen.store(true);
  // Imitates a failed allocation by storing 0 in the data pointer, the first word of the FString.
  bodies.On(kGrowArray, [](PPCContext& ctx, std::uint8_t* base) { script::StoreU32(base, ctx.r3.u32, 0); });
  std::uint32_t stuck = g.FString("DunGame_P?chapter=5");
  script::PatchTravelURL(ctx, base, stuck);
  EXPECT_TRUE(log.Contains("[Tolva campaign] Travel URL 'DunGame_P?chapter=5' could not become "
                           "'DunGame_P?chapter=31': no room for it"));
  // Still the old 19 characters and terminator: the count must not become 21 when there is nowhere
  // to write them.
  EXPECT_EQ(g.Get<std::uint32_t>(stuck + 4), 20u);

  // Drops the earlier messages, so the last check judges only the two calls below.
  log.sink().clear();
  script::PatchTravelURL(ctx, base, 0);
  script::PatchTravelURL(ctx, base, g.FString(""));
  EXPECT_THAT(log.texts(), IsEmpty());
}

}  // namespace
}  // namespace tolva::testing
