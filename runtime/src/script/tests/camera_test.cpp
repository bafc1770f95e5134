// The camera steps and the HUD fixes with their real code, over a guest world
// of their own: field of view, film grain, the user of a controller, the
// active reload's perfect zone and bonus rounds.
#include <bit>
#include <cmath>

#include "rex/cvar.h"
#include "script/hooks.h"
#include "script/state.h"
#include "script/watched_names.h"
#include "testing/guest_test.h"

namespace tolva::testing {
namespace {

class CameraTest : public GuestTest {
 protected:
  CameraTest() { Reset(); }
  ~CameraTest() override { Reset(); }
  static void Reset() {
    script::testing::ResetNames();
    rex::cvar::testing::ResetRegistry();
  }
  static void Set(const char* flag, const char* value) { ASSERT_TRUE(rex::cvar::SetFlagByName(flag, value)); }

  std::uint32_t Offset(std::uint32_t field) { return g.Get<std::uint32_t>(field + kPropertyOffset); }
  float Float(std::uint32_t at) { return g.Get<float>(at); }
  // The hooks learn the watched names from the guest's name table on a dispatcher call.
  void LearnNames() { script::PaceNameScan(base); }
};

TEST_F(CameraTest, ScalesTheFieldOfViewOfThirdPersonCameraModesOnly) {
  const std::uint32_t third = g.Class("GameThirdPersonCameraMode");
  const std::uint32_t follow = g.Class("DunCameraMode_Follow", third);
  const std::uint32_t fov = Offset(g.Property(follow, {.name = "FOVAngle", .kind = "FloatProperty"}));
  const std::uint32_t fixed = g.Class("DunCameraMode_Fixed");
  const std::uint32_t fixed_fov = Offset(g.Property(fixed, {.name = "FOVAngle", .kind = "FloatProperty"}));
  const std::uint32_t mode = g.Object(follow, "Follow");
  const std::uint32_t other = g.Object(fixed, "Fixed");
  g.Put<float>(mode + fov, 70.0f);
  g.Put<float>(other + fixed_fov, 70.0f);

  Set("field_of_view", "100");
  script::ApplyFieldOfView(base, mode);
  EXPECT_EQ(Float(mode + fov), 87.5f);
  script::ApplyFieldOfView(base, mode);
  EXPECT_EQ(Float(mode + fov), 87.5f) << "the scaled value is not scaled again";
  g.Put<float>(mode + fov, 60.0f);  // the game sets a value of its own
  script::ApplyFieldOfView(base, mode);
  EXPECT_EQ(Float(mode + fov), 75.0f);
  script::ApplyFieldOfView(base, other);
  EXPECT_EQ(Float(other + fixed_fov), 70.0f) << "not derived from GameThirdPersonCameraMode";

  Set("field_of_view", "80");
  const std::uint32_t second = g.Object(follow, "Second");
  g.Put<float>(second + fov, 65.0f);
  script::ApplyFieldOfView(base, second);
  EXPECT_EQ(Float(second + fov), 65.0f);
}

TEST_F(CameraTest, SwitchesFilmGrainOffAndBackToEachEffectsOwnSetting) {
  const std::uint32_t uber = g.Class("UberPostProcessEffect");
  g.Property(uber, {.name = "bOther", .kind = "BoolProperty", .mask = 0x1});
  const std::uint32_t grain_at = Offset(g.Property(uber, {.name = "bEnableImageGrain", .kind = "BoolProperty",
                                                          .offset = 0x80, .mask = 0x4}));
  const std::uint32_t chain_class = g.Class("PostProcessChain");
  const std::uint32_t effects_at = Offset(g.Property(chain_class, {.name = "Effects", .kind = "ArrayProperty",
                                                                   .element_size = 12}));
  const std::uint32_t local_player = g.Class("LocalPlayer");
  const std::uint32_t post_at = Offset(g.Property(local_player, {.name = "PlayerPostProcess", .kind = "ObjectProperty"}));
  const std::uint32_t grain_on = g.Object(uber, "GrainOn");
  const std::uint32_t grain_off = g.Object(uber, "GrainOff");
  g.Put<std::uint32_t>(grain_on + grain_at, 0x4 | 0x1);
  g.Put<std::uint32_t>(grain_off + grain_at, 0x1);
  const std::uint32_t chain = g.Object(chain_class, "Chain");
  const std::uint32_t effects[] = {grain_on, 0, grain_off};
  g.WriteObjectArray(chain + effects_at, effects);
  const std::uint32_t player = g.Object(local_player, "Player");
  g.Put<std::uint32_t>(player + post_at, chain);
  const std::uint32_t controller = g.Object(g.Class("PlayerController"), "PC");

  Set("film_grain", "false");
  script::ApplyFilmGrain(base, controller, player);
  EXPECT_EQ(g.Get<std::uint32_t>(grain_on + grain_at), 0x1u) << "only the grain bit is cleared";
  EXPECT_EQ(g.Get<std::uint32_t>(grain_off + grain_at), 0x1u);
  Set("film_grain", "true");
  script::ApplyFilmGrain(base, controller, player);
  EXPECT_EQ(g.Get<std::uint32_t>(grain_on + grain_at), 0x5u);
  EXPECT_EQ(g.Get<std::uint32_t>(grain_off + grain_at), 0x1u) << "an effect without grain stays without";
}

TEST_F(CameraTest, FindsTheUserOfAControllerBelowFour) {
  const std::uint32_t pc_class = g.Class("PlayerController");
  const std::uint32_t player_at = Offset(g.Property(pc_class, {.name = "Player", .kind = "ObjectProperty"}));
  const std::uint32_t lp_class = g.Class("LocalPlayer");
  const std::uint32_t id_at = Offset(g.Property(lp_class, {.name = "ControllerId", .kind = "IntProperty"}));
  struct Case {
    bool player;
    std::uint32_t id;
    int user;
  };
  for (const Case c : {Case{true, 0, 0}, Case{true, 3, 3}, Case{true, 4, -1}, Case{true, 0xFFFFFFFF, -1},
                       Case{false, 0, -1}}) {
    const std::uint32_t pc = g.Object(pc_class, "PC");
    if (c.player) {
      const std::uint32_t player = g.Object(lp_class, "Player");
      g.Put<std::uint32_t>(player + id_at, c.id);
      g.Put<std::uint32_t>(pc + player_at, player);
    }
    EXPECT_EQ(script::UserOfController(base, pc), c.user) << c.player << " " << c.id;
  }
  EXPECT_EQ(script::UserOfController(base, 0), -1);
}

// The HUD's active reload bar, drawn by the game in SetPos calls on its canvas.
class HudTest : public CameraTest {
 protected:
  HudTest() {
    canvas_class = g.Class("Canvas");
    cur_x = Offset(g.Property(canvas_class, {.name = "CurX", .kind = "FloatProperty"}));
    draw_color = Offset(g.Property(canvas_class, {.name = "DrawColor", .kind = "IntProperty"}));
    set_pos = g.Function(canvas_class, {.name = "SetPos"});
    hud = g.Class("DunHUD");
    bar = g.Function(hud, {.name = "DrawActionReloadBar",
                           .locals = {{.name = "DrawX", .kind = "FloatProperty"},
                                      {.name = "eARColor", .kind = "ByteProperty", .element_size = 1}}});
    canvas = g.Object(canvas_class, "Canvas");
    draw_ammo = g.Function(hud, {.name = "DrawAmmo"});
    weapon_info = g.Function(hud, {.name = "DrawWeaponInfo",
                                   .locals = {{.name = "RemainingAmmo", .kind = "FloatProperty"},
                                              {.name = "Weap", .kind = "ObjectProperty"},
                                              {.name = "DrawX", .kind = "FloatProperty"}}});
    LearnNames();  // once: the hooks look at the name table again only much later
  }

  // Draws the bar with SetPos at each of `xs` in turn (the bar's DrawX is 100)
  // and gives back the red byte of the canvas colour after each.
  std::vector<int> DrawBar(const std::vector<float>& xs, std::uint8_t tint = 0) {
    std::vector<int> reds;
    ScriptCall outer = g.Call(bar, g.Object(hud, "HUD"));
    g.Put<float>(outer.locals + 0, 100.0f);
    g.Put<std::uint8_t>(outer.locals + 4, tint);
    outer.ctx.r6.u64 = bar;
    bodies.On(kCallFunction, bar, [&](PPCContext&, std::uint8_t*) {
      for (float x : xs) {
        PPCContext call = outer.ctx;
        call.r3.u64 = canvas;
        call.r6.u64 = set_pos;
        g.Put<float>(canvas + cur_x, x);
        g.Put<std::uint32_t>(canvas + draw_color, 0xFF000000);  // the game's own colour: black
        EXPECT_TRUE(script::HandleActiveReloadCall(call, base));
        reds.push_back(g.Get<std::uint8_t>(canvas + draw_color + 1));
      }
    });
    EXPECT_TRUE(script::HandleActiveReloadCall(outer.ctx, base));
    return reds;
  }

  std::uint32_t canvas_class = 0, cur_x = 0, draw_color = 0, set_pos = 0, hud = 0, bar = 0, canvas = 0;
  std::uint32_t draw_ammo = 0, weapon_info = 0;
};

TEST_F(HudTest, ColoursThePerfectZoneGoldOnlyWhereTheBarHasIt) {
  // Third SetPos: gold only past the bar's DrawX; from the fourth on only within 0.5 of it.
  EXPECT_EQ(DrawBar({0, 0, 101, 100.4f, 103}), (std::vector<int>{0, 0, 245, 245, 0}));
  EXPECT_EQ(DrawBar({0, 0, 99, 100.6f}), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(DrawBar({0, 0, 101, 100}, 1), (std::vector<int>{0, 0, 0, 0})) << "another colour index";
}

TEST_F(HudTest, LeavesTheClassicStyleToTheGame) {
  Set("active_reload_style", "classic");
  ScriptCall call = g.Call(bar, g.Object(hud, "HUD"));
  call.ctx.r6.u64 = bar;
  EXPECT_FALSE(script::HandleActiveReloadCall(call.ctx, base));
  EXPECT_TRUE(bodies.Calls(kCallFunction).empty());
}

TEST_F(HudTest, DrawsBonusRoundsInGoldPassesAndLetsAWeaponWithoutThemDrawAlone) {
  const std::uint32_t weapon_class = g.Class("DunWeapon");
  const std::uint32_t shots_at = Offset(g.Property(weapon_class, {.name = "ActiveReload_NumBonusShots"}));
  // 50 ms into the light's pass over 5 rounds: at round 1.0, two sheen and two highlight rounds.
  script::testing::SetSteadyClock([] { return std::int64_t{50'000'000}; });
  const std::uint32_t weapon = g.Object(weapon_class, "Rifle");
  for (std::int32_t shots : {0, 5}) {
    bodies.Reset();
    g.Put<std::uint32_t>(weapon + shots_at, static_cast<std::uint32_t>(shots));
    ScriptCall call = g.Call(weapon_info, g.Object(hud, "HUD"));
    g.Put<float>(call.locals + 0, 30.0f);
    g.Put<std::uint32_t>(call.locals + 4, weapon);
    g.Put<float>(call.locals + 8, 10.0f);
    call.ctx.r6.u64 = draw_ammo;
    std::vector<float> remaining;
    std::vector<std::uint32_t> bonus;
    bodies.On(kCallFunction, draw_ammo, [&](PPCContext&, std::uint8_t*) {
      remaining.push_back(g.Get<float>(call.locals + 0));
      bonus.push_back(g.Get<std::uint32_t>(weapon + shots_at));
      g.Put<float>(call.locals + 8, g.Get<float>(call.locals + 8) + 10.0f * g.Get<float>(call.locals + 0));
    });
    const bool taken = script::HandleActiveReloadCall(call.ctx, base);
    if (shots == 0) {
      EXPECT_FALSE(taken) << "the game draws it";
      EXPECT_TRUE(remaining.empty());
      continue;
    }
    EXPECT_TRUE(taken);
    // The game's rounds, the gold ones, then the light's rounds one by one.
    ASSERT_EQ(remaining.size(), 6u);
    EXPECT_EQ(remaining[0], 25.0f);
    EXPECT_EQ(remaining[1], 5.0f);
    for (std::size_t i = 2; i < remaining.size(); ++i) EXPECT_EQ(remaining[i], 1.0f);
    for (std::uint32_t b : bonus) EXPECT_EQ(b, 0u) << "the bonus rounds are not drawn by the game as well";
    EXPECT_EQ(g.Get<std::uint32_t>(weapon + shots_at), 5u);
    EXPECT_EQ(g.Get<float>(call.locals + 0), 5.0f);
  }
  script::testing::SetSteadyClock({});
}

}  // namespace
}  // namespace tolva::testing
