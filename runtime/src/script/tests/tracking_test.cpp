/*
 * Runs ApplyMouseLookFor on player inputs built in fake guest memory and checks the shared state
 * it stores, its log lines and the order of the calls it makes. The fixture lays out the classes
 * whose properties the code finds by name, and input, controller and world objects are tied
 * together through guest pointers. A fake answers which user a controller belongs to, so a test
 * picks the player by setting user_of_controller.
 */
#include <string>

#include <gmock/gmock.h>

#include "script/hooks.h"
#include "script_fixture.h"

namespace tolva::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class TrackingTest : public ScriptTest {
 protected:
  TrackingTest() {
    input_ = g.Class("PlayerInput");
    for (const char* name : {"aMouseX", "aMouseY", "MouseSensitivity"}) {
      g.Property(input_, {.name = name, .kind = "FloatProperty"});
    }
    std::uint32_t pc = g.Class("DunPlayerController");
    g.Property(pc, {.name = "Player", .kind = "ObjectProperty"});
    g.Property(pc, {.name = "WorldInfo", .kind = "ObjectProperty"});
    // Both controller classes get Player and WorldInfo from their parent, so the lookup by name
    // has to find inherited properties too.
    menu_pc_ = g.Class("DunMenuPC", pc);
    match_pc_ = g.Class("DunPC", pc);
    world_ = g.Class("WorldInfo");
    g.Property(world_, {.name = "Pauser", .kind = "ObjectProperty"});
  }

  // A player input whose controller is of class `pc`, in a world paused by `pauser`.
  std::uint32_t Input(std::uint32_t pc, std::uint32_t pauser = 0) {
    std::uint32_t controller = g.Object(pc, "PC");
    std::uint32_t world = g.Object(world_, "World");
    // Pauser, the only property of its class, is at 0x60; in the controller Player comes first at
    // 0x60 and WorldInfo follows at 0x64.
    g.Put<std::uint32_t>(world + 0x60, pauser);
    g.Put<std::uint32_t>(controller + 0x64, world);
    // The controller is the outer object of the input, which is how ApplyMouseLookFor gets from
    // one to the other.
    return g.Object(input_, "Input", controller);
  }
  std::uint32_t ControllerOf(std::uint32_t input) { return g.Get<std::uint32_t>(input + 0x28); }

  std::uint32_t input_, menu_pc_, match_pc_, world_;
};

TEST_F(TrackingTest, FollowsPlayerOneInAndOutOfTheFrontEnd) {
  std::uint32_t menu = Input(menu_pc_);
  // The pauser address is only compared with 0, so no object has to exist there.
  std::uint32_t match = Input(match_pc_, 0x90001000);
  // Set beforehand so that the change into the front end can be seen to clear it.
  script::g_options_open.store(true);
  script::ApplyMouseLookFor(base, menu);
  EXPECT_TRUE(script::g_front_end.load());
  EXPECT_FALSE(script::g_options_open.load());
  EXPECT_FALSE(script::g_paused.load());
  EXPECT_EQ(script::g_player_controllers[0].load(), ControllerOf(menu));
  EXPECT_EQ(script::g_guest_base.load(), base);

  script::g_options_open.store(true);
  script::ApplyMouseLookFor(base, menu);  // no change: the options scene stays open
  EXPECT_TRUE(script::g_options_open.load());

  script::ApplyMouseLookFor(base, match);
  EXPECT_FALSE(script::g_front_end.load());
  EXPECT_FALSE(script::g_options_open.load());
  EXPECT_TRUE(script::g_paused.load());
  EXPECT_THAT(log.texts(), ElementsAre("[Tolva menus] Player 1 is in the front end (DunMenuPC)",
                                       "[Tolva menus] Player 1 left the front end (DunPC)"));
  // Three rounds for three calls, though only two changed the front end state: settings and mouse
  // look are applied on each call.
  EXPECT_THAT(calls(), ElementsAre("UserOfController", "ApplyFilmGrain", "system_settings::Apply",
                                   "DriveMouseLook(0)", "UserOfController", "ApplyFilmGrain",
                                   "system_settings::Apply", "DriveMouseLook(0)", "UserOfController",
                                   "ApplyFilmGrain", "system_settings::Apply", "DriveMouseLook(0)"));
}

TEST_F(TrackingTest, KeepsTheControllersOfOtherPlayersWithoutTouchingPlayerOnesState) {
  // For user 0 this class and pauser would set both the front end and the paused flag, so their
  // staying false shows that user 2 skips that step.
  std::uint32_t menu = Input(menu_pc_, 0x90001000);
  fakes().user_of_controller = 2;
  script::ApplyMouseLookFor(base, menu);
  EXPECT_EQ(script::g_player_controllers[2].load(), ControllerOf(menu));
  EXPECT_EQ(script::g_player_controllers[0].load(), 0u);
  EXPECT_FALSE(script::g_front_end.load());
  EXPECT_FALSE(script::g_paused.load());
  EXPECT_THAT(log.texts(), IsEmpty());
}

TEST_F(TrackingTest, DoesNothingForAnInputWithoutMouseAxesOrAUser) {
  std::uint32_t bare = g.Class("BareInput");
  std::uint32_t without_axes = g.Object(bare, "Input", g.Object(match_pc_, "PC"));
  std::uint32_t orphan = g.Object(input_, "Input");
  // Neither input gets as far as the user lookup: the first lacks the axis properties, the second
  // has no outer object.
  script::ApplyMouseLookFor(base, without_axes);
  script::ApplyMouseLookFor(base, orphan);
  EXPECT_THAT(calls(), IsEmpty());

  // Both numbers are refused after the lookup but before any store, since the user indexes
  // g_player_controllers.
  for (int user : {-1, 4}) {
    fakes().user_of_controller = user;
    script::ApplyMouseLookFor(base, Input(menu_pc_));
  }
  EXPECT_THAT(calls(), ElementsAre("UserOfController", "UserOfController"));
  EXPECT_EQ(script::g_guest_base.load(), nullptr);
}

}  // namespace
}  // namespace tolva::testing
