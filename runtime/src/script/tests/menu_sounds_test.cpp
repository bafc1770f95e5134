// Menu sounds of the port's menus, played through the game's sound theme on
// player one's input tick.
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
using script::MenuSound;

// Each test fills the theme's binding array with Bind, lets the game play one sound so the hooks
// learn the theme, queues sounds and then runs a player's input tick. The fake body of
// ProcessSoundEvent records the name of every sound that reaches it.
class MenuSoundsTest : public ScriptTest {
 protected:
  MenuSoundsTest() {
    for (const char* name : {"Options_StepUp", "Options_StepDown", "ValueChangeLeft", "ValueChangeRight",
                             "Options_AcceptButton", "Options_BackButton", "Options_DetailsEnter",
                             "Options_DetailsLeave", "Options_SliderLeft", "Options_SliderRight",
                             "Host_SelectionChanged", "Host_SelectItem", "Host_GoBack", "Host_GoForward"}) {
      // All event names exist in the guest's name table from the start. A test that binds one or
      // two of them therefore checks the binding, not whether the name can be found.
      g.Name(name);
    }
    std::uint32_t ui_theme = g.Class("UISoundTheme");
    g.Property(ui_theme, {.name = "SoundEventBindings", .kind = "ArrayProperty", .element_size = 12});
    play = g.Function(ui_theme, {.name = "ProcessSoundEvent",
                                 .params = {{.name = "SoundEventName", .kind = "NameProperty"},
                                            {.name = "SoundOwner", .kind = "ObjectProperty"}}});
    theme_class = g.Class("DunSoundTheme", ui_theme);
    theme = g.Object(theme_class, "Theme");

    std::uint32_t input_class = g.Class("PlayerInput");
    std::uint32_t tick_fn = g.Function(input_class, {.name = "PlayerInput"});
    std::uint32_t pc = g.Class("DunPC");
    player_one = g.Object(pc, "PC_0");
    player_two = g.Object(pc, "PC_1");
    tick_one = g.Call(tick_fn, g.Object(input_class, "Input_0", player_one));
    tick_two = g.Call(tick_fn, g.Object(input_class, "Input_1", player_two));
    script::g_player_controllers[0].store(player_one);
    script::g_player_controllers[1].store(player_two);

    // Stands in for the game's ProcessSoundEvent: the parameters are read through the frame, the
    // event name at offset 0 of the locals and the sound's owner at offset 4.
    bodies.On(kScriptBody, play, [this](PPCContext& ctx, std::uint8_t* base) {
      std::uint32_t locals = script::LoadU32(base, ctx.r4.u32 + kFrameLocals);
      played.push_back(script::NameText(base, script::LoadU32(base, locals)));
      // The game's call is told from the hooks' calls by its frame. A call made by the hooks must
      // run on the theme itself and name player one as the owner, whatever the tick was for.
      if (ctx.r4.u32 != game_call.frame) {  // one of ours
        EXPECT_EQ(ctx.r3.u32, theme);
        EXPECT_EQ(script::LoadU32(base, ctx.r4.u32 + kFrameObject), theme);
        EXPECT_EQ(script::LoadU32(base, locals + 4), player_one);
      }
      // Both argument registers are overwritten, so the hook has to restore them itself before the
      // tick's own function runs; the first test checks that it does.
      ctx.r3.u64 = 0x3333;  // as guest code may
      ctx.r4.u64 = 0x4444;
    });
    // The hooks read this time in nanoseconds. It moves only when a test adds to `now`, so
    // queueing a sound and ticking happen at the same instant.
    script::testing::SetSteadyClock([this] { return now; });
  }

  // Writes one 12-byte binding per name: the name's index in the first four bytes, high byte
  // first, and zeros in the other eight. Index 0x0123 becomes 00 00 01 23. The array's data
  // pointer lands at theme + 0x60 and its count at + 0x64.
  void Bind(const std::vector<std::string>& names) {
    std::vector<std::uint8_t> elements(names.size() * 12);
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::uint32_t index = g.Name(names[i]);
      for (int b = 0; b < 4; ++b) elements[i * 12 + b] = static_cast<std::uint8_t>(index >> (24 - 8 * b));
    }
    g.WriteArray(theme + 0x60, 12, static_cast<std::uint32_t>(names.size()), elements);
  }

  // The game plays a menu sound of its own through the theme.
  void GamePlaysASound() {
    // Goes through the dispatcher, which is where the hooks see the theme. The call is also
    // recorded in `played`, so tests clear that list before they count their own sounds.
    game_call = g.Call(play, theme);
    Dispatch(game_call);
  }

  // Calls the hook directly, without the dispatcher and without running the tick's own function.
  void Tick(ScriptCall& tick) { script::PlayQueuedMenuSounds(tick.ctx, base); }

  std::uint32_t play = 0, theme_class = 0, theme = 0, player_one = 0, player_two = 0;
  ScriptCall tick_one, tick_two, game_call;
  std::vector<std::string> played;
  std::int64_t now = 1'000'000'000;
};

TEST_F(MenuSoundsTest, PlaysUpToFourQueuedSoundsInOrderOnPlayerOnesTick) {
  Bind({"Options_StepUp", "Options_StepDown", "ValueChangeLeft", "ValueChangeRight", "Options_AcceptButton"});
  GamePlaysASound();
  EXPECT_EQ(script::g_sound_theme.load(), theme);
  played.clear();

  // Five different sounds are queued, but only four fit. The fifth is lost rather than kept for
  // later: the second tick below plays nothing more.
  for (MenuSound s : {MenuSound::kUp, MenuSound::kDown, MenuSound::kLeft, MenuSound::kRight, MenuSound::kAccept}) {
    script::PlayMenuSound(s);
  }
  Tick(tick_one);
  EXPECT_THAT(played, ElementsAre("Options_StepUp", "Options_StepDown", "ValueChangeLeft", "ValueChangeRight"));
  // The tick's registers and frame are as they were.
  EXPECT_EQ(tick_one.ctx.r3.u32, tick_one.object);
  EXPECT_EQ(tick_one.ctx.r4.u32, tick_one.frame);
  EXPECT_EQ(g.Get<std::uint32_t>(tick_one.frame + kFrameObject), tick_one.object);
  EXPECT_EQ(g.Get<std::uint32_t>(tick_one.frame + kFrameFunction), tick_one.function);
  EXPECT_EQ(g.Get<std::uint32_t>(tick_one.frame + kFrameLocals), tick_one.locals);
  Tick(tick_one);
  EXPECT_EQ(played.size(), 4u);
}

TEST_F(MenuSoundsTest, SkipsTheSameSoundWithin150Milliseconds) {
  Bind({"Options_StepUp"});
  GamePlaysASound();
  played.clear();
  script::PlayMenuSound(MenuSound::kUp);
  script::PlayMenuSound(MenuSound::kUp);
  Dispatch(tick_one);  // the dispatcher plays them on the engine's PlayerInput
  EXPECT_THAT(played, ElementsAre("Options_StepUp"));
  // 149 ms after the sound was played, one short of the limit, so this request is skipped.
  now += 149'000'000;
  script::PlayMenuSound(MenuSound::kUp);
  Tick(tick_one);
  EXPECT_EQ(played.size(), 1u);
  // Now 299 ms after the sound that played and 150 ms after the skipped one, so it plays whichever
  // of the two the gap is counted from.
  now += 150'000'000;
  script::PlayMenuSound(MenuSound::kUp);
  Tick(tick_one);
  EXPECT_EQ(played.size(), 2u);
}

TEST_F(MenuSoundsTest, DropsSoundsBeforeAThemeIsKnownAndKeepsThemForPlayerOnesTick) {
  Bind({"Options_StepUp", "Options_StepDown"});
  script::PlayMenuSound(MenuSound::kUp);
  Tick(tick_one);  // the game has not played a sound yet: dropped
  GamePlaysASound();
  played.clear();
  // The theme is known by now, so silence here proves that the early kUp was discarded and not
  // left in the queue.
  Tick(tick_one);
  EXPECT_THAT(played, IsEmpty());

  // Player two's tick leaves them for player one's.
  script::PlayMenuSound(MenuSound::kDown);
  Tick(tick_two);
  EXPECT_THAT(played, IsEmpty());
  Tick(tick_one);
  EXPECT_THAT(played, ElementsAre("Options_StepDown"));
}

TEST_F(MenuSoundsTest, FallsBackToTheHostEventAndSkipsASoundTheThemeDoesNotBind) {
  Bind({"Host_SelectionChanged", "Host_GoBack"});
  GamePlaysASound();  // recognised by its Host_SelectionChanged
  ASSERT_EQ(script::g_sound_theme.load(), theme);
  played.clear();
  // Options_BackButton is not bound, so Host_GoBack plays; kSliderLeft likewise ends at
  // Host_SelectionChanged. kAccept finds neither of its names and is passed over without stopping
  // the sound queued after it.
  script::PlayMenuSound(MenuSound::kBack);
  script::PlayMenuSound(MenuSound::kAccept);  // neither Options_AcceptButton nor Host_SelectItem
  script::PlayMenuSound(MenuSound::kSliderLeft);
  Tick(tick_one);
  EXPECT_THAT(played, ElementsAre("Host_GoBack", "Host_SelectionChanged"));
}

TEST_F(MenuSoundsTest, RecognisesOnlyAThemeThatBindsAMenuSound) {
  // Host_GoBack alone does not make a theme known, although Host_SelectionChanged alone did in the
  // test above.
  Bind({"Host_GoBack"});
  GamePlaysASound();
  EXPECT_EQ(script::g_sound_theme.load(), 0u);

  // Another class's ProcessSoundEvent is no theme.
  std::uint32_t other = g.Class("DunPawnSounds");
  // This class has the same array and function names but does not derive from UISoundTheme. Its
  // object even binds Options_StepUp, so only the class can rule it out.
  g.Property(other, {.name = "SoundEventBindings", .kind = "ArrayProperty", .element_size = 12});
  std::uint32_t fn = g.Function(other, {.name = "ProcessSoundEvent"});
  std::uint32_t pawn_sounds = g.Object(other, "PawnSounds");
  g.WriteArray(pawn_sounds + 0x60, 12, 1, std::vector<std::uint8_t>{0, 0, 0, static_cast<std::uint8_t>(g.Name("Options_StepUp")), 0, 0, 0, 0, 0, 0, 0, 0});
  ScriptCall call = g.Call(fn, pawn_sounds);
  Dispatch(call);
  EXPECT_EQ(script::g_sound_theme.load(), 0u);
}

TEST_F(MenuSoundsTest, ForgetsAThemeThatIsNoLongerOne) {
  Bind({"Options_StepUp"});
  GamePlaysASound();
  played.clear();
  // The remembered address now holds an object of an unrelated class. The tick must check the
  // class again before calling into it, then drop the sound and clear the stored theme.
  g.Put<std::uint32_t>(theme + kObjectClass, g.Class("Freed"));
  script::PlayMenuSound(MenuSound::kUp);
  Tick(tick_one);
  EXPECT_THAT(played, IsEmpty());
  EXPECT_EQ(script::g_sound_theme.load(), 0u);
}

TEST_F(MenuSoundsTest, ExaminesAtMost1024Bindings) {
  std::uint32_t wanted = g.Name("Options_StepUp");
  // Puts the wanted name at `position` and allocates only that many bindings plus one, while the
  // count claims 5000. A search led by the count alone would run past the block.
  auto bind_at = [&](std::uint32_t position) {
    std::uint32_t data = g.Alloc(12 * (position + 1));
    g.Put<std::uint32_t>(data + 12 * position, wanted);
    g.Put<std::uint32_t>(theme + 0x60, data);
    g.Put<std::uint32_t>(theme + 0x64, 5000);
  };
  // Position 1023 is the 1024th binding and the last one examined; position 1024 is one too far.
  bind_at(1023);
  EXPECT_TRUE(script::ThemeBinds(base, theme, static_cast<int>(wanted)));
  bind_at(1024);
  EXPECT_FALSE(script::ThemeBinds(base, theme, static_cast<int>(wanted)));
  // An index of -1 is what a name not found yet has; it must match nothing.
  EXPECT_FALSE(script::ThemeBinds(base, theme, -1));
  g.Put<std::uint32_t>(theme + 0x64, 0);
  EXPECT_FALSE(script::ThemeBinds(base, theme, static_cast<int>(wanted)));
}

}  // namespace
}  // namespace tolva::testing
