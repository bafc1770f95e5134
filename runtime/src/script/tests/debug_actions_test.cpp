/*
 * Writes small debug scripts to a temporary folder, runs them against a fake game and checks the
 * replies, the result file and what reached the game. Run starts a script and plays frames from
 * the test's thread until it ends, then hands back the outcome. Calls into script functions end in
 * handlers set on bodies; the fixture's own handler takes apart the travel code and keeps the
 * URLs. The fake world, pawn, camera and debug view last from one Run to the next within a test,
 * so later steps often build on what earlier ones left.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "debug_fixture.h"
#include "script/hooks.h"
#include "script/script.h"
#include "script/state.h"

namespace tolva::testing {
namespace {

namespace fs = std::filesystem;
namespace ds = debug_script;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs scripts through the debug-script runtime, with this test's thread as
// the game's: each frame is player 1's PlayerInput call.
class DebugActionsTest : public DebugTest {
 protected:
  DebugActionsTest() {
    script::RegisterDebugScriptActions();
    // The process id and the test's name keep tests that run side by side out of each other's
    // files.
    dir = fs::temp_directory_path() / ("tolva_debug_actions_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    // The world's ServerTravel, as the interpreter sees the code the command assembled.
    bodies.On(kScriptBody, [this](PPCContext& ctx, std::uint8_t*) {
      std::uint32_t frame = ctx.r4.u32;
      std::uint32_t code = g.Get<std::uint32_t>(frame + kFrameCode);
      // The assembled code is the byte 0x1C, two four-byte values, the byte 0x1F and then the URL
      // up to its zero byte. The URL thus begins at 1 + 4 + 4 + 1 = 10, and 11 bytes take in its
      // first letter.
      travel_code = g.GetBytes(code, 11);
      std::string url;
      for (std::uint32_t at = code + 10; g.Get<std::uint8_t>(at) != 0; ++at) url += static_cast<char>(g.Get<std::uint8_t>(at));
      urls.push_back(url);
      travel_object = g.Get<std::uint32_t>(frame + kFrameObject);
      travel_r3 = ctx.r3.u32;
    });
  }
  ~DebugActionsTest() override { fs::remove_all(dir); }

  // The script moves on as frames are played, so they must keep coming until Active is false.
  // WaitForRun comes before the outcome is read, so that the run has fully ended by then.
  ds::RunOutcome Run(const std::string& script) {
    fs::create_directories(dir);
    // The unnamed stream closes at the end of this statement, so the whole script is on disk
    // before StartRun is called.
    std::ofstream(dir / "run.txt") << script;
    EXPECT_TRUE(ds::StartRun({.script = dir / "run.txt", .output_dir = dir / "out"}));
    while (ds::Active()) {
      script::RunDebugScriptFrame(call.ctx, base);
      std::this_thread::yield();
    }
    ds::WaitForRun();
    return ds::LastOutcome();
  }
  std::string Results() {
    std::ifstream in(dir / "out" / "results.jsonl");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path dir;
  std::vector<std::string> urls;
  std::vector<std::uint8_t> travel_code;
  std::uint32_t travel_object = 0, travel_r3 = 0;
};

TEST_F(DebugActionsTest, TravelsToChaptersAndMatchesWithTheirURLs) {
  ds::RunOutcome outcome = Run(
      "campaign chapter=3 Checkpoint\n"
      "versus map=MP_Marrowgate mode=KOTH bots=4\n"
      "versus map=MP_Marrowgate\n"
      "survival map=MP_Marrowgate options=Difficulty=2\n"
      "hunt map=MP_Marrowgate options=?Wave=3\n"
      "travel MP_Marrowgate?game=X options=\n");
  ASSERT_TRUE(outcome.passed) << outcome.message;
  // Without a mode, versus falls back to DunGameTDM. Options are joined with a single question
  // mark whether or not they bring their own, as Difficulty=2 and ?Wave=3 show, and empty options
  // add nothing.
  EXPECT_THAT(urls, ElementsAre("DunGame_P?game=dungamecontent.DunGameSP?chapter=3?loadcheckpoint",
                                "MP_Marrowgate?game=DunGameContent.DunGameKOTH?NumBots=4",
                                "MP_Marrowgate?game=DunGameContent.DunGameTDM",
                                "MP_Marrowgate?game=DunGameContent.DunGameSurvival?Difficulty=2",
                                "MP_Marrowgate?game=DunGameContent.DunGameRaid?Wave=3", "MP_Marrowgate?game=X"));
  // A final call of ServerTravel on the world, then the URL and both flags false.
  std::vector<std::uint8_t> head = {0x1C, 0, 0, 0, 0};
  // The function's address goes in high byte first, as guest memory is big-endian.
  for (int shift = 24; shift >= 0; shift -= 8) head.push_back(static_cast<std::uint8_t>(travel >> shift));
  head.push_back(0x1F);
  head.push_back('M');
  EXPECT_EQ(travel_code, head);
  EXPECT_EQ(travel_object, world);
  // The travel borrows the PlayerInput call: while it runs, r3 and the frame's object name the
  // world and not the input.
  EXPECT_EQ(travel_r3, world);
  EXPECT_EQ(call.ctx.r3.u32, input);  // put back
  EXPECT_EQ(g.Get<std::uint32_t>(call.frame + kFrameObject), input);
  EXPECT_TRUE(ds::TravelPending());
  EXPECT_TRUE(log.Contains("[Tolva debug script] ServerTravel 'MP_Marrowgate?game=X' from 'DunStart'"));
}

TEST_F(DebugActionsTest, EndsOnRepliesThatSayWhatIsWrong) {
  std::string long_map(1100, 'M');
  struct Case {
    std::string line;
    std::string reply;
  };
  const Case cases[] = {
      {"versus map=MP_Marrowgate mode=ffa", "unknown mode 'ffa'"},
      {"versus mode=tdm", "a map is needed: map=MP_Marrowgate"},
      {"campaign", "campaign needs chapter=<N>"},
      {"travel", "travel needs a URL"},
      {"travel " + long_map, "the URL is too long"},
      {"expect_level Nowhere", "'Nowhere' is not among the levels shown (in 'DunStart': none)"},
      {"expect_pawn", "player 1 has no pawn"},
      {"expect_screen FrontEnd", "the screen on top is not 'FrontEnd' (open, top last: none)"},
      {"expect_screen FrontEnd anywhere", "no screen open is 'FrontEnd' (open: none)"},
      {"print_view", "player 1 has no camera"},
      {"save_checkpoint", "the controller has no SaveCheckpoint (not in the campaign?)"},
      {"main_menu", "the controller has no ReturnToMainMenu"},
      {"call", "call needs a function name"},
      {"call Foo on=bar", "no bar to call it on"},
      {"call Foo on=hud", "no hud to call it on"},
      {"call Foo", "DunPC has no Foo"},
      {"view x=0 y=0 pitch=0 yaw=0", "view needs z= (print_view gives a point of view to copy)"},
  };
  // A failed command ends its run, so each line gets a run of its own.
  for (const Case& c : cases) {
    ds::RunOutcome outcome = Run(c.line + "\n");
    EXPECT_FALSE(outcome.passed) << c.line;
    EXPECT_EQ(outcome.message, c.reply) << c.line;
  }
  EXPECT_TRUE(urls.empty());

  // The campaign command is accepted in 'DunStart', as the travel test shows; any other map must
  // refuse it before a URL is sent.
  World("MP_Marrowgate");
  ds::RunOutcome outcome = Run("campaign chapter=1\n");
  EXPECT_EQ(outcome.message,
            "campaign starts from the main menu, and the game is in 'MP_Marrowgate': go back first (main_menu, wait_loaded)");
  EXPECT_TRUE(urls.empty());
}

TEST_F(DebugActionsTest, ChecksTheLevelAndPawn) {
  SetPawn(Pawn("DunPawn_VANTORDun", 0));
  EXPECT_EQ(Run("expect_pawn\n").message, "player 1's pawn (DunPawn_VANTORDun) is dead (health 0)");
  SetPawn(Pawn("DunPawn_VANTORDun", 80));
  // The class is matched as a part of the name without regard to case: vantor fits
  // DunPawn_VANTORDun, grell does not. Level names ignore case too, so dunSTART finds DunStart.
  EXPECT_EQ(Run("expect_pawn class=grell\n").message, "player 1's pawn is DunPawn_VANTORDun, not grell");
  ds::RunOutcome outcome = Run("expect_level dunSTART\nexpect_pawn class=vantor\nlist_levels\n");
  EXPECT_TRUE(outcome.passed) << outcome.message;
  EXPECT_TRUE(log.Contains("[Tolva debug script] Player 1 is DunPawn_VANTORDun (health 80)"));
  // The seconds differ from run to run, so the text before and after them is checked separately.
  EXPECT_THAT(Results(), HasSubstr("{\"level_lists\": {\"seconds\": "));
  EXPECT_THAT(Results(), HasSubstr(", \"map\": \"DunStart\", \"levels\": []}}\n"));
}

TEST_F(DebugActionsTest, SetsAppliesAndPrintsTheDebugCamera) {
  std::uint32_t camera_class = g.Class("DunPlayerCamera");
  // The checks below rely on this layout of the 32-byte cache: x at +4, z at +12, yaw at +20, roll
  // at +24 and the field of view at +28. The builder picks the offset of the cache itself, so it
  // is read back from the property.
  std::uint32_t cache_at = g.Get<std::uint32_t>(
      g.Property(camera_class, {.name = "CameraCache", .kind = "StructProperty", .element_size = 32}) + kPropertyOffset);
  std::uint32_t camera = g.Object(camera_class, "DunPlayerCamera_0");
  g.Put<std::uint32_t>(controller + camera_at, camera);
  g.Put<float>(camera + cache_at + 28, 80.0f);

  ds::RunOutcome outcome = Run("view x=1.5 y=-2 z=300 pitch=90 yaw=-90 fov=1\n");
  ASSERT_TRUE(outcome.passed) << outcome.message;
  script::DebugView view = script::testing::CurrentDebugView();
  EXPECT_TRUE(view.on);
  EXPECT_TRUE(script::g_view_on.load());
  // A full turn is 65536 units, so 90 degrees is 90 * 65536 / 360 = 16384, and the roll of 45
  // degrees further down is 8192.
  EXPECT_EQ(view.rotation[0], 16384);
  EXPECT_EQ(view.rotation[1], -16384);
  EXPECT_EQ(view.rotation[2], 0);
  // The view command only stores the view; this separate step, called by hand here, writes it into
  // the camera's cache.
  script::ApplyDebugView(base, camera);
  EXPECT_FLOAT_EQ(g.Get<float>(camera + cache_at + 4), 1.5f);
  EXPECT_FLOAT_EQ(g.Get<float>(camera + cache_at + 12), 300.0f);
  EXPECT_EQ(g.Get<std::int32_t>(camera + cache_at + 20), -16384);
  EXPECT_FLOAT_EQ(g.Get<float>(camera + cache_at + 28), 80.0f);  // fov=1 leaves the game's alone

  outcome = Run("view x=1.5 y=-2 z=300 pitch=90 yaw=-90 roll=45 fov=70\nprint_view spot1\nview OFF\n");
  ASSERT_TRUE(outcome.passed) << outcome.message;
  script::ApplyDebugView(base, camera);  // still off: the cache stays as the game left it
  EXPECT_FALSE(script::g_view_on.load());
  EXPECT_FALSE(script::testing::CurrentDebugView().on);
  script::testing::ResetDebugView();
  EXPECT_EQ(Run("view x=0 y=0 z=0 pitch=0 yaw=0 roll=45 fov=70\n").passed, true);
  script::ApplyDebugView(base, camera);
  EXPECT_FLOAT_EQ(g.Get<float>(camera + cache_at + 28), 70.0f);
  EXPECT_EQ(g.Get<std::int32_t>(camera + cache_at + 24), 8192);

  // The printed line is a valid view command.
  EXPECT_EQ(Run("print_view\n").passed, true);
  // The numbers come from the cache that ApplyDebugView filled above, turned back into degrees:
  // the stored roll of 8192 prints as 45.00.
  EXPECT_TRUE(log.Contains("[Tolva debug script] View: view x=0.0 y=0.0 z=0.0 pitch=0.00 yaw=0.00 roll=45.00 fov=70.0"));
  EXPECT_THAT(Results(), HasSubstr("\"name\": \"\", \"map\": \"DunStart\", \"view\": \"view x=0.0 y=0.0 z=0.0 pitch=0.00 "
                                   "yaw=0.00 roll=45.00 fov=70.0\"}}"));
}

TEST_F(DebugActionsTest, RunsControllerAndTargetFunctions) {
  std::uint32_t back = g.Function(controller_class, {.name = "ReturnToMainMenu"});
  std::uint32_t save = g.Function(controller_class, {.name = "SaveCheckpoint"});
  std::uint32_t hud_class = g.Class("DunHUD");
  std::uint32_t show = g.Function(hud_class, {.name = "ToggleHUD"});
  std::uint32_t hud = g.Object(hud_class, "DunHUD_0");
  g.Put<std::uint32_t>(controller + hud_at, hud);
  std::vector<std::string> ran;
  for (auto [fn, name] : {std::pair{back, "ReturnToMainMenu"}, {save, "SaveCheckpoint"}, {show, "ToggleHUD"}}) {
    // The name is copied into the handler because it belongs to one pass of the loop, while the
    // handler is called later, during Run.
    bodies.On(kScriptBody, fn, [&, name = std::string(name)](PPCContext& ctx, std::uint8_t*) {
      std::uint32_t locals = g.Get<std::uint32_t>(ctx.r4.u32 + kFrameLocals);
      // Notes the target as 1 for the HUD, 0 for the controller and -1 for anything else, with the
      // second word of the locals as the flag. Only main_menu is expected to set that word.
      ran.push_back(name + " on " + std::to_string(ctx.r3.u32 == hud ? 1 : ctx.r3.u32 == controller ? 0 : -1) +
                    " flag " + std::to_string(g.Get<std::uint32_t>(locals + 4)));
    });
  }
  ds::RunOutcome outcome = Run("main_menu\nsave_checkpoint\ncall ToggleHUD on=HUD\n");
  ASSERT_TRUE(outcome.passed) << outcome.message;
  EXPECT_THAT(ran, ElementsAre("ReturnToMainMenu on 0 flag 1", "SaveCheckpoint on 0 flag 0", "ToggleHUD on 1 flag 0"));
  // Going back to the main menu counts as a travel as well, although no ServerTravel was sent.
  EXPECT_TRUE(ds::TravelPending());
  EXPECT_TRUE(log.Contains("[Tolva debug script] DunHUD.ToggleHUD()"));

  // A function whose parameters would not fit the call's locals is refused.
  g.Put<std::uint16_t>(show + 0x7E, 600);
  EXPECT_EQ(Run("call ToggleHUD on=hud\n").message, "DunHUD.ToggleHUD takes 600 bytes of parameters, more than call can give");
}

TEST_F(DebugActionsTest, AcceptsTheFirstRunCalibrationOnlyWhenItIsOnTop) {
  // With no screen open there is nothing to accept, which is a pass without a button press and not
  // a failure.
  EXPECT_TRUE(Run("accept_first_run\n").passed);
  EXPECT_TRUE(debug_fakes().presses.empty());
  std::uint32_t chain_class = g.Class("Chain");
  for (const char* name : {"ViewportClient", "UIController", "SceneClient"}) {
    g.Property(chain_class, {.name = name, .kind = "ObjectProperty"});
  }
  std::uint32_t scenes_at = g.Get<std::uint32_t>(
      g.Property(chain_class, {.name = "ActiveScenes", .kind = "ArrayProperty", .element_size = 12}) + kPropertyOffset);
  std::uint32_t chain = g.Object(chain_class, "Chain_0");
  // One object plays all three links between the player and the screens: the pointers at 0x60,
  // 0x64 and 0x68 lead back to the object itself, and its ActiveScenes is the list found at the
  // end. The loop counts on the builder placing the three properties there.
  for (std::uint32_t at = 0x60; at < 0x6C; at += 4) g.Put<std::uint32_t>(chain + at, chain);
  g.Put<std::uint32_t>(controller + player_at, chain);
  std::uint32_t video = g.Object(g.Class("UIScene_VideoOptions"), "FirstRun");
  g.WriteObjectArray(chain + scenes_at, std::vector<std::uint32_t>{video});
  // The fake press closes nothing, so the screen is still there for the next two commands. Its
  // object is named FirstRun, so videooptions has to match the class.
  ds::RunOutcome outcome = Run("accept_first_run\nexpect_screen videooptions\nlist_screens\n");
  ASSERT_TRUE(outcome.passed) << outcome.message;
  ASSERT_EQ(debug_fakes().presses.size(), 1u);
  EXPECT_EQ(debug_fakes().presses[0].buttons, std::vector<std::string>{"a"});
  EXPECT_DOUBLE_EQ(debug_fakes().presses[0].hold_seconds, 0.2);
  EXPECT_THAT(Results(), HasSubstr("\"screens\": [{\"name\": \"FirstRun\", \"class\": \"UIScene_VideoOptions\"}]}}"));
}

TEST_F(DebugActionsTest, DoesNothingPerFrameWhileNoScriptRuns) {
  script::RunDebugScriptFrame(call.ctx, base);
  // A serial still at 0 and no recorded calls show that the hook, which runs on each PlayerInput
  // call, returns before it looks at the world.
  EXPECT_EQ(ds::testing::LastWorldSerial(), 0u);
  EXPECT_TRUE(bodies.Calls().empty());
}

}  // namespace
}  // namespace tolva::testing
