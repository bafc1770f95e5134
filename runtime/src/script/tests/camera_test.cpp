// The camera steps and the HUD fixes with their real code, over a guest world
// of their own: field of view, film grain, the user of a controller, the
// active reload's perfect zone and bonus rounds.
#include <bit>
#include <cmath>

#include "input/mouse_look.h"
#include "rex/cvar.h"
#include "rex/testing/cvar_registry.h"
#include "rex/testing/fake_input.h"
#include "script/hooks.h"
#include "script/state.h"
#include "script/watched_names.h"
#include "testing/guest_test.h"
#include "testing/script_clock.h"
#include "testing/script_state.h"

namespace tolva::testing {
namespace {

// Watched names and cvars outlive a test, so they are reset both before and after: a test starts
// from the defaults and leaves none of its settings to the next.
class CameraTest : public GuestTest {
 protected:
  CameraTest() { Reset(); }
  ~CameraTest() override { Reset(); }
  static void Reset() {
    script::testing::ResetNames();
    rex::cvar::testing::ResetRegistry();
  }
  // Catches a misspelt flag or a refused value. The assertion leaves just this helper: the test is
  // marked failed but runs on.
  static void Set(const char* flag, const char* value) { ASSERT_TRUE(rex::cvar::SetFlagByName(flag, value)); }

  // A property records where its value sits inside an instance; object address plus this offset is
  // the address of the field.
  std::uint32_t Offset(std::uint32_t field) { return g.Get<std::uint32_t>(field + kPropertyOffset); }
  float Float(std::uint32_t at) { return g.Get<float>(at); }
  // The hooks learn the watched names from the guest's name table on a dispatcher call.
  void LearnNames() { script::PaceNameScan(base); }
};

// The factor is field_of_view / 80, so 100 gives 1.25. The mode's class counts through its parent,
// and the hook tells its own earlier result from a value that the game has set since.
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
  // 70 × 1.25 = 87.5. The second call finds 87.5, the value it wrote itself, and leaves it.
  script::ApplyFieldOfView(base, mode);
  EXPECT_EQ(Float(mode + fov), 87.5f);
  script::ApplyFieldOfView(base, mode);
  EXPECT_EQ(Float(mode + fov), 87.5f) << "the scaled value is not scaled again";
  // Differs from the 87.5 written before, so it counts as a new value: 60 × 1.25 = 75.
  g.Put<float>(mode + fov, 60.0f);  // the game sets a value of its own
  script::ApplyFieldOfView(base, mode);
  EXPECT_EQ(Float(mode + fov), 75.0f);
  script::ApplyFieldOfView(base, other);
  EXPECT_EQ(Float(other + fixed_fov), 70.0f) << "not derived from GameThirdPersonCameraMode";

  // 80 / 80 = 1 changes nothing. A new object is used, so that nothing kept for the first one
  // plays a part.
  Set("field_of_view", "80");
  const std::uint32_t second = g.Object(follow, "Second");
  g.Put<float>(second + fov, 65.0f);
  script::ApplyFieldOfView(base, second);
  EXPECT_EQ(Float(second + fov), 65.0f);
}

// The hook goes from the player to its post-process chain and through the chain's effects. It must
// remember which effects had grain, since after clearing the bit the effects themselves no longer
// tell.
TEST_F(CameraTest, SwitchesFilmGrainOffAndBackToEachEffectsOwnSetting) {
  const std::uint32_t uber = g.Class("UberPostProcessEffect");
  g.Property(uber, {.name = "bOther", .kind = "BoolProperty", .mask = 0x1});
  // The flag is one bit, 0x4, of a word that holds other flags too, so it has to be changed by
  // mask.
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
  // The empty entry in the middle must be passed over without ending the walk: grain_off comes
  // after it.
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
  // 0x1 with the grain bit put back is 0x5. The other effect never had the bit, so it stays at
  // 0x1.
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
  // Ids 0 to 3 are users. 4 is one past the last, 0xFFFFFFFF is -1 as a signed id, and a
  // controller without a player has no id to read; these give -1.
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
  // A null controller gives -1 too, with no object to read from.
  EXPECT_EQ(script::UserOfController(base, 0), -1);
}

// One local player's input tick as the game runs it, the camera steps where
// the dispatcher puts them, with the mouse from a fake input system.
class CameraMouseTest : public CameraTest {
 protected:
  // Declares the properties that the hooks look up by name, then links the objects as the game
  // does: the controller points to its player, world, input and pawn, and the pawn's move list
  // holds the sprint.
  CameraMouseTest() {
    const std::uint32_t input_class = g.Class("DunPlayerInput");
    // Adds a property and returns its offset. Byte properties take one byte, the others four; the
    // mask matters for BoolProperty, whose value is a single bit.
    auto prop = [&](std::uint32_t cls, const char* name, const char* kind = "FloatProperty", std::uint32_t mask = 0) {
      return Offset(g.Property(cls, {.name = name, .kind = kind, .element_size = std::string(kind) == "ByteProperty" ? 1u : 4u,
                                     .mask = mask}));
    };
    mouse_x = prop(input_class, "aMouseX");
    mouse_y = prop(input_class, "aMouseY");
    const std::uint32_t sensitivity = prop(input_class, "MouseSensitivity");
    turn = prop(input_class, "aTurn");
    look = prop(input_class, "aLookUp");
    strafe = prop(input_class, "bStrafe", "ByteProperty");
    invert = prop(input_class, "bInvertMouse", "BoolProperty", 0x1);
    prop(input_class, "bInvertTurn", "BoolProperty", 0x2);
    look_right = prop(input_class, "LookRightScale");
    const std::uint32_t pc_class = g.Class("DunPlayerController");
    const std::uint32_t player_at = prop(pc_class, "Player", "ObjectProperty");
    const std::uint32_t world_at = prop(pc_class, "WorldInfo", "ObjectProperty");
    const std::uint32_t input_at = prop(pc_class, "PlayerInput", "ObjectProperty");
    const std::uint32_t pawn_at = prop(pc_class, "MyDunPawn", "ObjectProperty");
    ignore_look = prop(pc_class, "bIgnoreLookInput", "ByteProperty");
    const std::uint32_t player_class = g.Class("LocalPlayer");
    const std::uint32_t id_at = prop(player_class, "ControllerId", "IntProperty");
    const std::uint32_t world_class = g.Class("WorldInfo");
    dilation = prop(world_class, "TimeDilation");
    const std::uint32_t pawn_class = g.Class("DunPawn");
    special_move = prop(pawn_class, "SpecialMove", "ByteProperty");
    const std::uint32_t moves_at = prop(pawn_class, "SpecialMoves", "ArrayProperty");
    const std::uint32_t sprint_class = g.Class("DSM_Sprint");
    steering = prop(sprint_class, "SteeringPct");

    pc = g.Object(pc_class, "PC");
    input = g.Object(input_class, "Input", pc);
    world = g.Object(world_class, "World");
    pawn = g.Object(pawn_class, "Pawn");
    sprint = g.Object(sprint_class, "Sprint");
    const std::uint32_t player = g.Object(player_class, "Player");
    // User 0 is also the user that Tick queues its mouse movement for.
    g.Put<std::uint32_t>(player + id_at, 0);
    g.Put<std::uint32_t>(pc + player_at, player);
    g.Put<std::uint32_t>(pc + world_at, world);
    g.Put<std::uint32_t>(pc + input_at, input);
    g.Put<std::uint32_t>(pc + pawn_at, pawn);
    // The game's own scales are 1, so the expected numbers follow from the pixels and the port's
    // settings alone.
    g.Put<float>(input + sensitivity, 1.0f);
    g.Put<float>(input + look_right, 1.0f);
    g.Put<float>(world + dilation, 1.0f);
    // Gives the sprint's steering speed: 0.5 × 100 × 0.016 s = 0.8 units a tick.
    g.Put<float>(sprint + steering, 0.5f);
    // SpecialMove is an index into this list: 4 selects the sprint, and 0 to 3 select an empty
    // entry.
    const std::uint32_t moves[] = {0, 0, 0, 0, sprint};
    g.WriteObjectArray(pawn + moves_at, moves);
    input::InstallMouseLook(&mouse);
  }
  // This body runs before the members are destroyed, so the installed pointer is taken away while
  // `mouse` still exists.
  ~CameraMouseTest() override { input::InstallMouseLook(nullptr); }

  struct Axes {
    float turn, look;
  };
  // The mouse moves (dx, dy) pixels, or not at all for a pad player; the
  // engine adds its mouse axes to the stick's (inverted as the game says); the profile scales both; the game's
  // own PlayerInput ends the tick.
  Axes Tick(std::optional<std::pair<float, float>> moved, Axes stick, float profile, float delta_time = 0.016f) {
    // No value and (0, 0) are different cases: without a value nothing is queued, while (0, 0) is
    // a mouse that is there but still.
    if (moved) mouse.QueueMouseLook(0, {.dx = moved->first, .dy = moved->second});
    // Turns the queued pixels into aMouseX and aMouseY, which the lines below add to the stick as
    // the engine would.
    script::ApplyMouseLookFor(base, input);
    const bool on_mouse = moved.has_value();
    const float inverted = (g.Get<std::uint32_t>(input + invert) & 0x1) != 0 ? -1.0f : 1.0f;
    // The mouse axes count just in a mouse tick, so a value left there by an earlier tick cannot
    // leak into a pad player's turn.
    g.Put<float>(input + turn, stick.turn + (on_mouse ? Float(input + mouse_x) : 0.0f));
    g.Put<float>(input + look, stick.look + (on_mouse ? inverted * Float(input + mouse_y) : 0.0f));
    // Must come before the share is recorded, so that the recorded share is already the one
    // adjusted for the field of view.
    script::CompensateFieldOfView(base, input);
    script::RecordMouseShare(base, input, delta_time);
    // Remembers both axes before the profile scales them; comparing them afterwards gives the
    // factor that was applied. There is no value when the mouse has nothing to take out.
    std::optional<script::LookBeforeScaling> before = script::BeforeSensitivityScaling(base, pc);
    g.Put<float>(input + turn, Float(input + turn) * profile);
    g.Put<float>(input + look, Float(input + look) * profile);
    // Subtracts the mouse's share times the measured factor, which leaves the stick's part scaled
    // as the game wants it.
    if (before) script::TakeOutMouseShare(base, *before);
    // Adds the share back unscaled. With a stick of 100, a mouse share of 80 and a profile of 2,
    // 180 becomes 360, then 200, then 280.
    script::PutBackMouseShare(base, input);
    return {Float(input + turn), Float(input + look)};
  }

  rex::testing::FakeInputSystem mouse;
  // These and the next line hold offsets inside an object; the last line holds guest addresses of
  // the objects themselves.
  std::uint32_t mouse_x = 0, mouse_y = 0, turn = 0, look = 0, strafe = 0, invert = 0, look_right = 0;
  std::uint32_t ignore_look = 0, dilation = 0, special_move = 0, steering = 0;
  std::uint32_t pc = 0, input = 0, world = 0, pawn = 0, sprint = 0;
};

// A pixel turns 8 units at the default sensitivity; the mouse moving forward (dy < 0) looks up.
TEST_F(CameraMouseTest, KeepsTheProfileSensitivityOffTheMousesPartOfTheTurn) {
  struct Case {
    const char* what;
    std::optional<std::pair<float, float>> moved;
    CameraMouseTest::Axes stick;
    float profile;
    CameraMouseTest::Axes wanted;
  };
  // Mouse alone: -10 pixels give -80, the profile halves it to -40, taking out -40 leaves 0, and
  // putting back the share gives -80. For the pad and the still mouse there is no share, so the
  // doubled stick stays.
  const Case cases[] = {
      {"mouse and stick", std::pair{10.0f, -5.0f}, {100.0f, 0.0f}, 2.0f, {280.0f, 40.0f}},
      {"mouse alone", std::pair{-10.0f, 5.0f}, {0.0f, 0.0f}, 0.5f, {-80.0f, -40.0f}},
      {"a pad player: the game's scaling stays", std::nullopt, {100.0f, 50.0f}, 2.0f, {200.0f, 100.0f}},
      {"a still mouse takes nothing out", std::pair{0.0f, 0.0f}, {100.0f, 50.0f}, 2.0f, {200.0f, 100.0f}},
  };
  for (const Case& c : cases) {
    const Axes got = Tick(c.moved, c.stick, c.profile);
    EXPECT_EQ(got.turn, c.wanted.turn) << c.what;
    EXPECT_EQ(got.look, c.wanted.look) << c.what;
  }
}

TEST_F(CameraMouseTest, KeepsTheLastProfileSensitivityWhenTheAxesAreTooSmallToMeasureIt) {
  // Establishes a measured factor of 2: the turn goes from 80 to 160.
  Tick(std::pair{10.0f, 0.0f}, {0.0f, 0.0f}, 2.0f);
  Set("mnk_sensitivity", "0.0000625");  // the mouse turns 0.0005 units: too little to measure by
  // Scaled by 3 to 0.0015, less twice the mouse's 0.0005, and the mouse's put back.
  EXPECT_FLOAT_EQ(Tick(std::pair{1.0f, 0.0f}, {0.0f, 0.0f}, 3.0f).turn, 0.001f);
}

// What is not recorded as the mouse's share stays in the axis and is scaled by the profile like
// stick input. Each axis is decided separately while strafing, but ignored look input drops both.
TEST_F(CameraMouseTest, RecordsNoTurnWhileStrafingAndNothingWhileLookInputIsIgnored) {
  g.Put<std::uint8_t>(input + strafe, 1);
  // Strafing, the turn of 80 is doubled to 160 and stays so, while the look-up of 40 has its
  // doubling undone.
  Axes got = Tick(std::pair{10.0f, -5.0f}, {0.0f, 0.0f}, 2.0f);
  EXPECT_EQ(got.turn, 160.0f) << "the turn is the game's, scaled";
  EXPECT_EQ(got.look, 40.0f) << "the look-up is still the mouse's";
  // Cleared so that the next tick tests the ignore flag alone.
  g.Put<std::uint8_t>(input + strafe, 0);
  g.Put<std::uint8_t>(pc + ignore_look, 1);
  got = Tick(std::pair{10.0f, -5.0f}, {0.0f, 0.0f}, 2.0f);
  EXPECT_EQ(got.turn, 160.0f);
  EXPECT_EQ(got.look, 80.0f);
}

TEST_F(CameraMouseTest, FollowsTheGamesInversionAndTheFieldOfViewsScale) {
  // The share has to carry the game's sign: -40 is doubled to -80, -80 is taken out, and -40 is
  // put back. A share of +40 would push the result the wrong way.
  g.Put<std::uint32_t>(input + invert, 0x1);
  Axes got = Tick(std::pair{0.0f, -5.0f}, {0.0f, 0.0f}, 2.0f);
  EXPECT_EQ(got.look, -40.0f) << "the game's own inversion of the mouse";
  // Back to normal, so that just the field of view acts on the next tick: 80 / 1.25 = 64.
  g.Put<std::uint32_t>(input + invert, 0);
  Set("field_of_view", "100");
  got = Tick(std::pair{10.0f, 0.0f}, {0.0f, 0.0f}, 2.0f);
  // The engine's 80 is divided by 1.25; the share measured from it goes back unscaled.
  EXPECT_FLOAT_EQ(got.turn, 64.0f);
}

TEST_F(CameraMouseTest, CarriesTheFractionOfATurnToTheNextTickUntilATickTakesNothingOut) {
  Set("mnk_sensitivity", "0.0375");  // 0.3 units a pixel
  std::vector<float> turns;
  // 8 pixels × 0.3 = 2.4 units. What is carried is the fraction of the turn that came out, so 2.8
  // passes on 0.8 and not another 0.4.
  for (int i = 0; i < 3; ++i) turns.push_back(Tick(std::pair{8.0f, 0.0f}, {0.0f, 0.0f}, 1.0f).turn);
  // 2.4 each tick: 2.4, then 2.4 + 0.4, then 2.4 + 0.8.
  EXPECT_FLOAT_EQ(turns[0], 2.4f);
  EXPECT_FLOAT_EQ(turns[1], 2.8f);
  EXPECT_FLOAT_EQ(turns[2], 3.2f);
  // The last turn, 3.2, left 0.2. A still mouse takes nothing out and drops it; if it were kept,
  // the next turn would be 2.6.
  Tick(std::pair{0.0f, 0.0f}, {0.0f, 0.0f}, 1.0f);
  EXPECT_FLOAT_EQ(Tick(std::pair{8.0f, 0.0f}, {0.0f, 0.0f}, 1.0f).turn, 2.4f) << "the carry was cleared";
}

// Half speed halves the mouse's 80 to 40. Zero and negative dilations would stop or reverse the
// turn, so they count as 1 and give the full 80.
TEST_F(CameraMouseTest, CountsATimeDilationOfZeroOrBelowAsOne) {
  for (float d : {0.5f, 0.0f, -1.0f}) {
    g.Put<float>(world + dilation, d);
    EXPECT_EQ(Tick(std::pair{10.0f, 0.0f}, {0.0f, 0.0f}, 1.0f).turn, d > 0.0f ? 80.0f * d : 80.0f) << d;
  }
}

// Sprinting, a full sideways steer turns SteeringPct × 100 units a second
// (0.8 a tick of 16 ms); the mouse turns at most mnk_run_turn_limit (2) times that.
TEST_F(CameraMouseTest, CapsTheMouseTurnWhileSprinting) {
  struct Case {
    const char* what;
    std::uint8_t move;
    float dx;
    float stick;
    const char* run_sensitivity;
    float wanted;
  };
  // The cap is 2 × 0.8 = 1.6. Ten pixels ask for 80 and get 1.6, or -1.6 leftwards; 0.1 pixel asks
  // for 0.8 and passes. A stick turn of 5 already exceeds the cap, so the mouse adds nothing to it
  // but does not reduce it either. A run sensitivity of 0.5 makes 0.8 into 0.4, and with move 3 no
  // limit applies.
  const Case cases[] = {
      {"far past the cap", 4, 10.0f, 0.0f, "1", 1.6f},
      {"far past the cap, leftwards", 4, -10.0f, 0.0f, "1", -1.6f},
      {"under the cap", 4, 0.1f, 0.0f, "1", 0.8f},
      {"the game's own turn beyond the cap is the limit", 4, 10.0f, 5.0f, "1", 5.0f},
      {"the run share slows the mouse", 4, 0.1f, 0.0f, "0.5", 0.4f},
      {"another special move", 3, 10.0f, 0.0f, "1", 80.0f},
  };
  for (const Case& c : cases) {
    g.Put<std::uint8_t>(pawn + special_move, c.move);
    Set("mnk_run_sensitivity", c.run_sensitivity);
    EXPECT_FLOAT_EQ(Tick(std::pair{c.dx, 0.0f}, {c.stick, 0.0f}, 1.0f).turn, c.wanted) << c.what;
    Tick(std::pair{0.0f, 0.0f}, {0.0f, 0.0f}, 1.0f);  // no carry into the next case
  }
  // The last case left another move selected; its run sensitivity of 1 still holds.
  g.Put<std::uint8_t>(pawn + special_move, 4);
  // A capped tick adds no carry; its own fraction is carried.
  EXPECT_FLOAT_EQ(Tick(std::pair{0.15f, 0.0f}, {0.0f, 0.0f}, 1.0f).turn, 1.2f);
  // The turn of 1.2 before left 0.2, but a capped tick stays at 1.6 and does not become 1.8. It
  // leaves its own 0.6 for the next.
  EXPECT_FLOAT_EQ(Tick(std::pair{10.0f, 0.0f}, {0.0f, 0.0f}, 1.0f).turn, 1.6f);
  EXPECT_FLOAT_EQ(Tick(std::pair{0.05f, 0.0f}, {0.0f, 0.0f}, 1.0f).turn, 1.0f) << "0.4 and the capped tick's 0.6";
}

TEST_F(CameraMouseTest, LeavesTheTurnUncappedWhenTheSprintHasNoSteering) {
  g.Put<std::uint8_t>(pawn + special_move, 4);
  // The move is still number 4, but its class no longer has SteeringPct, so there is no steering
  // speed to derive a cap from, and the full 80 goes through.
  g.Put<std::uint32_t>(sprint + kObjectClass, g.Class("DSM_Other"));
  EXPECT_EQ(Tick(std::pair{10.0f, 0.0f}, {0.0f, 0.0f}, 1.0f).turn, 80.0f);
}

// The game's ViewAdhesion and GetAdjustedAimFor, their bodies given by the test.
class AimTest : public CameraMouseTest {
 protected:
  // Adds the two functions and a weapon to the mouse fixture's world. The order of the parameters
  // fixes their offsets in the locals: DeltaTime at 0, yaw at 4, pitch at 8.
  AimTest() {
    // Read back from the object, because the base constructor keeps the class in a local variable.
    const std::uint32_t pc_class = g.Get<std::uint32_t>(pc + kObjectClass);
    adhesion = g.Function(pc_class, {.name = "ViewAdhesion",
                                     .params = {{.name = "DeltaTime", .kind = "FloatProperty"},
                                                {.name = "out_YawRot"},
                                                {.name = "out_PitchRot"}}});
    aim = g.Function(pc_class, {.name = "GetAdjustedAimFor", .params = {{.name = "W", .kind = "ObjectProperty"}}});
    const std::uint32_t weapon_class = g.Class("DunWeapon");
    scale = Offset(g.Property(weapon_class, {.name = "AimAssistScale", .kind = "FloatProperty"}));
    targeting = Offset(g.Property(weapon_class, {.name = "AimAssistScaleWhileTargeting", .kind = "FloatProperty"}));
    weapon = g.Object(weapon_class, "Rifle");
    g.Put<float>(weapon + scale, 0.6f);
    g.Put<float>(weapon + targeting, 0.9f);
  }

  // The yaw and pitch that ViewAdhesion leaves when its body turns each by 100.
  std::pair<std::int32_t, std::int32_t> Adhesion() {
    ScriptCall call = g.Call(adhesion, pc);
    g.Put<std::uint32_t>(call.locals + 4, 1000);
    g.Put<std::uint32_t>(call.locals + 8, 2000);
    // Has to run before the body, as it notes the rotation to go back to. No value means that
    // adhesion may act this tick.
    std::optional<script::AdhesionBefore> before = script::BeforeViewAdhesion(base, pc, call.frame);
    // Plays the body: it adds 100 to both. The result is 1000 and 2000 if the hook undid that, or
    // 1100 and 2100 if it did not.
    g.Put<std::uint32_t>(call.locals + 4, 1100);
    g.Put<std::uint32_t>(call.locals + 8, 2100);
    if (before) script::UndoViewAdhesion(base, *before);
    return {static_cast<std::int32_t>(g.Get<std::uint32_t>(call.locals + 4)),
            static_cast<std::int32_t>(g.Get<std::uint32_t>(call.locals + 8))};
  }

  // The weapon's two scales as GetAdjustedAimFor's body reads them, then after it.
  std::pair<std::pair<float, float>, std::pair<float, float>> AimAssist(std::uint32_t w) {
    ScriptCall call = g.Call(aim, pc);
    g.Put<std::uint32_t>(call.locals, w);
    std::optional<script::SuspendedAimAssist> suspended = script::SuspendBulletAimAssist(base, pc, call.frame);
    // Read between suspending and restoring, when the body would run. Both pairs come from the
    // fixture's rifle, whatever weapon was passed.
    std::pair during{Float(weapon + scale), Float(weapon + targeting)};
    if (suspended) script::RestoreBulletAimAssist(base, *suspended);
    return {during, {Float(weapon + scale), Float(weapon + targeting)}};
  }

  std::uint32_t adhesion = 0, aim = 0, scale = 0, targeting = 0, weapon = 0;
};

TEST_F(AimTest, KeepsViewAdhesionOffTheMouseOnly) {
  using rex::input::ActiveDeviceKind;
  struct Case {
    const char* what;
    std::optional<std::pair<float, float>> moved;
    ActiveDeviceKind kind;
    std::pair<std::int32_t, std::int32_t> wanted;
  };
  // Movement this tick settles it, even with the pad as the active device. A mouse that was queued
  // but still is judged by the active device, and without a queued mouse adhesion stays on even
  // for a keyboard player.
  const Case cases[] = {
      {"the mouse turned this tick", std::pair{10.0f, 0.0f}, ActiveDeviceKind::kXbox, {1000, 2000}},
      {"a still mouse of a keyboard player", std::pair{0.0f, 0.0f}, ActiveDeviceKind::kKeyboardMouse, {1000, 2000}},
      {"a still mouse, the pad in use", std::pair{0.0f, 0.0f}, ActiveDeviceKind::kXbox, {1100, 2100}},
      {"no mouse look this tick", std::nullopt, ActiveDeviceKind::kKeyboardMouse, {1100, 2100}},
  };
  for (const Case& c : cases) {
    mouse.SetActiveKind(0, c.kind);
    // Runs the input tick first, since the adhesion hook goes by what the mouse did in it.
    Tick(c.moved, {0.0f, 0.0f}, 1.0f);
    EXPECT_EQ(Adhesion(), c.wanted) << c.what;
  }
}

TEST_F(AimTest, SuspendsBulletAimAssistForTheBodyOfAKeyboardPlayerOnly) {
  using rex::input::ActiveDeviceKind;
  const std::pair<float, float> own{0.6f, 0.9f}, none{0.0f, 0.0f};
  mouse.SetActiveKind(0, ActiveDeviceKind::kKeyboardMouse);
  // Both scales read 0 while the body runs and have their own values again after it.
  EXPECT_EQ(AimAssist(weapon), std::pair(none, own));
  EXPECT_EQ(AimAssist(0), std::pair(own, own)) << "no weapon";
  mouse.SetActiveKind(0, ActiveDeviceKind::kXbox);
  EXPECT_EQ(AimAssist(weapon), std::pair(own, own));
  // A weapon class with only one of the scales keeps both.
  mouse.SetActiveKind(0, ActiveDeviceKind::kKeyboardMouse);
  // The hook needs both properties to suspend either, so a class with one of them is left as it
  // is.
  const std::uint32_t pistol_class = g.Class("DunPistol");
  const std::uint32_t pistol_scale = Offset(g.Property(pistol_class, {.name = "AimAssistScale", .kind = "FloatProperty"}));
  const std::uint32_t pistol = g.Object(pistol_class, "Pistol");
  g.Put<float>(pistol + pistol_scale, 0.7f);
  // The returned pairs are the rifle's, so the pistol's scale is read directly below.
  AimAssist(pistol);
  EXPECT_EQ(Float(pistol + pistol_scale), 0.7f);
}

// The HUD's active reload bar, drawn by the game in SetPos calls on its canvas.
class HudTest : public CameraTest {
 protected:
  // Builds the canvas and the HUD functions whose calls the hook recognizes. The locals are laid
  // out in the order given: in the bar DrawX is at 0 and eARColor at 4, in DrawWeaponInfo
  // RemainingAmmo is at 0, Weap at 4 and DrawX at 8.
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
    // The outer call is the one to the bar itself. The hook runs its body, and the SetPos calls
    // made inside that body are the ones it counts.
    outer.ctx.r6.u64 = bar;
    bodies.On(kCallFunction, bar, [&](PPCContext&, std::uint8_t*) {
      for (float x : xs) {
        // A copy of the outer registers, so the nested call comes from the same frame and the hook
        // can read the bar's DrawX and colour index there.
        PPCContext call = outer.ctx;
        call.r3.u64 = canvas;
        call.r6.u64 = set_pos;
        g.Put<float>(canvas + cur_x, x);
        g.Put<std::uint32_t>(canvas + draw_color, 0xFF000000);  // the game's own colour: black
        EXPECT_TRUE(script::HandleActiveReloadCall(call, base));
        // The colour word is big-endian with alpha in front, so red is the byte at offset 1. It
        // reads 245 once the hook has set gold, and 0 for the game's black.
        reds.push_back(g.Get<std::uint8_t>(canvas + draw_color + 1));
      }
    });
    EXPECT_TRUE(script::HandleActiveReloadCall(outer.ctx, base));
    return reds;
  }

  std::uint32_t canvas_class = 0, cur_x = 0, draw_color = 0, set_pos = 0, hud = 0, bar = 0, canvas = 0;
  std::uint32_t draw_ammo = 0, weapon_info = 0;
};

// The hook goes by the number of the SetPos call and by CurX against DrawX. The first two calls
// never turn gold, and neither does a bar with another colour index.
TEST_F(HudTest, ColoursThePerfectZoneGoldOnlyWhereTheBarHasIt) {
  // Third SetPos: gold only past the bar's DrawX; from the fourth on only within 0.5 of it.
  EXPECT_EQ(DrawBar({0, 0, 101, 100.4f, 103}), (std::vector<int>{0, 0, 245, 245, 0}));
  // 99 falls short of 100 on the third call, and 100.6 is 0.6 away on the fourth.
  EXPECT_EQ(DrawBar({0, 0, 99, 100.6f}), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(DrawBar({0, 0, 101, 100}, 1), (std::vector<int>{0, 0, 0, 0})) << "another colour index";
}

TEST_F(HudTest, LeavesTheClassicStyleToTheGame) {
  // The hook declines the call and has not run its body either, so the body is left to whoever
  // called the hook.
  Set("active_reload_style", "classic");
  ScriptCall call = g.Call(bar, g.Object(hud, "HUD"));
  call.ctx.r6.u64 = bar;
  EXPECT_FALSE(script::HandleActiveReloadCall(call.ctx, base));
  EXPECT_TRUE(bodies.Calls(kCallFunction).empty());
}

// The hook replaces one DrawAmmo call by several, changing RemainingAmmo in the caller's locals
// for each pass and hiding the weapon's bonus count meanwhile.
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
      // Moves DrawX on by 10 a round, as drawing would: the first pass of 25 rounds takes it from
      // 10 to 260.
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
    // 30 rounds with 5 bonus rounds split into 25 and 5. With two sheen and two highlight rounds
    // drawn singly, that makes six passes.
    EXPECT_EQ(remaining[0], 25.0f);
    EXPECT_EQ(remaining[1], 5.0f);
    for (std::size_t i = 2; i < remaining.size(); ++i) EXPECT_EQ(remaining[i], 1.0f);
    for (std::uint32_t b : bonus) EXPECT_EQ(b, 0u) << "the bonus rounds are not drawn by the game as well";
    // Hidden as 0 during the passes, the count must be back at 5 afterwards, or the weapon would
    // lose its bonus rounds by being drawn.
    EXPECT_EQ(g.Get<std::uint32_t>(weapon + shots_at), 5u);
    // The count left behind is that of the gold pass, 5, and not the 1 of the last light round.
    EXPECT_EQ(g.Get<float>(call.locals + 0), 5.0f);
  }
  // An empty function brings the real clock back; otherwise later tests would run at a standstill.
  script::testing::SetSteadyClock({});
}

}  // namespace
}  // namespace tolva::testing
