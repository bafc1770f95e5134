/*
 * Runs the functions behind the PC option rows against the real flag registry and checks how
 * positions, flag texts, menu values and the settings file relate. The fixture puts flags and
 * option state back to their defaults before each test, so a test sets just what it needs. The
 * image scaling effect decides whether the sharpness row is shown, and with it the position of the
 * rows below, so row tests choose an effect first. Tests about saving name a settings file first
 * and look at it through Read, which waits for the settings writer.
 */
#include <thread>

#include "menu/options_state.h"
#include "menu_fixture.h"
#include "rex/sdk_flags.h"

namespace tolva::menu::testing {
namespace {

// These constants are indices into Options(), not positions on screen. The two differ once a row
// is hidden: overlay option 17 stands at video row 16 while sharpness is hidden.
constexpr int kFrameRate = 2;
constexpr int kAntialiasingRow = 4;
constexpr int kBloomRow = 10;
constexpr int kAnisotropicRow = 12;
constexpr int kRenderResolutionRow = 14;
constexpr int kUpscalingRow = 15;
constexpr int kSharpnessRow = 16;
constexpr int kOverlayRow = 17;
constexpr int kActiveReloadRow = 19;
// Menu values of the image-scaling choices bilinear, cas, fsr.
constexpr float kBilinear = 0, kFsr = 2;

class LiveOptions : public OptionsTest {
 protected:
  // The flag is set before the option state is dropped, so the state built next follows the new
  // effect. A failed ASSERT leaves only this helper, and the calling test runs on.
  void SetScaling(const char* effect) {
    ASSERT_TRUE(rex::cvar::SetFlagByName("present_effect", effect));
    ResetOptionsState();
  }
};

// Checks the way from a position in a category to an option index, with -1 for no PC option there.
// In the game category the active reload row answers at position 4, and positions 0, 3 and 5 give
// -1. In the video category a hidden row closes its gap: with bilinear, position 16 is option 17,
// position 17 is option 18 and position 18 is past the end.
TEST_F(LiveOptions, FindsRowsAroundTheGameOwnAndHiddenOnes) {
  const struct {
    const char* effect;
    int category, row, option;
  } cases[] = {
      {"fsr", kGameCategory, 4, kActiveReloadRow}, {"fsr", kGameCategory, 0, -1},
      {"fsr", kGameCategory, 3, -1},               {"fsr", kGameCategory, 5, -1},
      {"fsr", kVideoCategory, 0, 0},               {"fsr", kVideoCategory, 16, kSharpnessRow},
      {"fsr", kVideoCategory, 18, 18},             {"fsr", kVideoCategory, 19, -1},
      {"bilinear", kVideoCategory, 16, kOverlayRow}, {"bilinear", kVideoCategory, 17, 18},
      {"bilinear", kVideoCategory, 18, -1},        {"fsr", kVideoCategory, -1, -1},
      {"fsr", kControllerCategory, 0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.effect) + " " + std::to_string(c.category) + "/" + std::to_string(c.row));
    SetScaling(c.effect);
    EXPECT_EQ(FindPcOption(c.category, c.row), c.option);
  }
}

// The shown count and the arranged list differ on purpose: hiding sharpness lowers the count from
// 19 to 18, but its id 9109 stays in the list, moved behind the shown ones.
TEST_F(LiveOptions, CountsAndArrangesTheShownRows) {
  SetScaling("fsr");
  EXPECT_EQ(PcOptionsShownRows(kVideoCategory), 19);
  EXPECT_EQ(PcOptionsShownRows(kGameCategory), 0);
  EXPECT_TRUE(PcOptionShown(kSharpnessRow));
  EXPECT_EQ(PcOptionsArrangedPsids(kVideoCategory).back(), 9111u);

  SetScaling("bilinear");
  EXPECT_EQ(PcOptionsShownRows(kVideoCategory), 18);
  EXPECT_FALSE(PcOptionShown(kSharpnessRow));
  const std::vector<std::uint32_t> psids = PcOptionsArrangedPsids(kVideoCategory);
  ASSERT_EQ(psids.size(), 19u);
  EXPECT_EQ(psids[15], 9107u);
  EXPECT_EQ(psids[16], 9110u);
  EXPECT_EQ(psids.back(), 9109u);
  // The game category's list holds the active reload row although its shown count is 0, so the
  // count can't be used as the length of the list.
  EXPECT_EQ(PcOptionsArrangedPsids(kGameCategory), std::vector<std::uint32_t>{9120});
  // Valid indices run from 0 to 19; one step outside on either side reads as not shown.
  EXPECT_FALSE(PcOptionShown(-1));
  EXPECT_FALSE(PcOptionShown(20));
  EXPECT_EQ(PcOptionCalibrate(), 0);
}

// The lookup goes one way, from a PC row's id to the game setting whose live report it uses. Image
// scaling 9107 uses 53 and sharpness 9109 uses 49, while asking with 53 itself gives -1.
TEST_F(LiveOptions, BorrowsTheLiveReportsOfTwoGameSettings) {
  const struct {
    int psid, live;
  } cases[] = {{9107, 53}, {9109, 49}, {9106, 0 - 1}, {20, -1}, {53, -1}, {1, -1}};
  for (const auto& c : cases) EXPECT_EQ(PcOptionLiveCallbackPsid(c.psid), c.live) << c.psid;
}

TEST_F(LiveOptions, LiveChangeOfTheImageScalingRebuildsTheRows) {
  SetScaling("fsr");
  EXPECT_TRUE(PcOptionShown(kSharpnessRow));
  // No row has the number -7, so it shows whether the call wrote its output.
  int row = -7;
  bool rows_changed = false;
  // A live report comes with the borrowed id 53, not the row's own 9107. Value 0 picks bilinear,
  // which hides sharpness, so the call must ask for a rebuilt list.
  ASSERT_TRUE(PcOptionLiveChange(kVideoCategory, 53, kBilinear, row, rows_changed));
  EXPECT_EQ(rex::cvar::GetFlagByName("present_effect"), "bilinear");
  EXPECT_EQ(row, 15);
  EXPECT_TRUE(rows_changed);

  // Sharpness is hidden now: its live report finds no row.
  row = -7;
  rows_changed = false;
  // A report without a row must change neither the output nor the flag.
  EXPECT_FALSE(PcOptionLiveChange(kVideoCategory, 49, 0.5f, row, rows_changed));
  EXPECT_EQ(row, -7);
  EXPECT_EQ(rex::cvar::GetFlagByName("upscaling_sharpness"), "0.000000");

  // Back to a sharpening effect: the row returns.
  ASSERT_TRUE(PcOptionLiveChange(kVideoCategory, 53, kFsr, row, rows_changed));
  EXPECT_TRUE(rows_changed);
  ASSERT_TRUE(PcOptionLiveChange(kVideoCategory, 49, 0.5f, row, rows_changed));
  EXPECT_EQ(row, 16);
  // The flag still holds true from the call before, so false here shows that the call writes it
  // even when the rows stay.
  EXPECT_FALSE(rows_changed);
  // The same id finds nothing in the game category, because the image scaling row belongs to the
  // video category.
  EXPECT_FALSE(PcOptionLiveChange(kGameCategory, 53, kFsr, row, rows_changed));
}

// The game program's presenter scales bilinearly only: no value of the image
// scaling shows the sharpness, so no change asks for a rebuilt list.
TEST_F(LiveOptions, LiveChangeOfTheImageScalingKeepsTheRowsWithBilinearOnly) {
  SetScaling("bilinear");
  SetUpscalingSupport([](const std::string& effect) { return effect == "bilinear"; });
  // With one supported effect the choice list has a single entry, so each value, 7 included, ends
  // at index 0 and stores bilinear.
  for (const float value : {kFsr, 1.0f, kBilinear, 7.0f}) {
    SCOPED_TRACE(value);
    int row = -7;
    // Starts as true so that the expected false has to come from the call.
    bool rows_changed = true;
    ASSERT_TRUE(PcOptionLiveChange(kVideoCategory, 53, value, row, rows_changed));
    EXPECT_EQ(row, kUpscalingRow);
    EXPECT_FALSE(rows_changed);
    EXPECT_EQ(rex::cvar::GetFlagByName("present_effect"), "bilinear");
    EXPECT_EQ(PcOptionsShownRows(kVideoCategory), 18);
  }
}

// A number that is no choice reads as the index of the nearest one. For 75.5 the distance to 90 is
// 14.5 and to 60 it is 15.5, so the result is index 2; 1000 lands on the last choice, index 4. A
// slider gives its number unchanged.
TEST_F(LiveOptions, ReadsFlagTextsAsMenuValues) {
  const struct {
    const char* cvar;
    const char* text;
    int option;
    float value;
  } cases[] = {
      {"frame_rate_limit", "60", kFrameRate, 1},
      {"frame_rate_limit", "45", kFrameRate, 0},  // 30 and 60 are as near: the first wins
      {"frame_rate_limit", "1000", kFrameRate, 4},
      {"frame_rate_limit", "75.5", kFrameRate, 2},
      {"swap_post_effect", "fxaa_extreme", kAntialiasingRow, 2},
      {"bloom", "false", kBloomRow, 0},
      {"anisotropic_override", "5", kAnisotropicRow, 2},
      {"upscaling_sharpness", "0.3", kSharpnessRow, 0.3f},
      {"fullscreen", "true", 1, 1},
      {"active_reload_style", "classic", kActiveReloadRow, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cvar) + " = " + c.text);
    Reset();
    ASSERT_TRUE(rex::cvar::SetFlagByName(c.cvar, c.text));
    EXPECT_FLOAT_EQ(PcOptionDisplayValue(c.option), c.value);
  }
  // The action row has no flag, and the other two indices lie outside the table; they read as 0
  // instead of failing.
  EXPECT_EQ(PcOptionDisplayValue(0), 0);
  EXPECT_EQ(PcOptionDisplayValue(-1), 0);
  EXPECT_EQ(PcOptionDisplayValue(20), 0);
}

TEST_F(LiveOptions, ResolutionsOffTheListReadAsAutomatic) {
  // The flag itself refuses other texts; a row bound to a free text flag shows the rule.
  static std::string text = "1600x900";
  // The flag is bound to the string itself, so assigning to it in the loop changes what the flag
  // reads without passing the checks of SetFlagByName.
  const rex::cvar::FlagRegistrar flag(rex::cvar::MakeFlag("test_resolution", text, "Test", "A resolution"));
  // This is a copy, so the shared option table keeps its own flag name.
  Option row = Options()[kRenderResolutionRow];
  row.cvar = "test_resolution";
  const struct {
    const char* text;
    float value;
  } cases[] = {{"1600x900", 0}, {"3840x2160", 4}, {"", 0}, {"wide", 0}};
  for (const auto& c : cases) {
    text = c.text;
    EXPECT_EQ(detail::ReadCvar(row), c.value) << c.text;
  }
}

// A choice is rounded to the nearest index and held within the list: 1.49 gives 1, 1.5 gives 2, -3
// gives 0 and 99 gives the last. A toggle turns on from 0.5. The last argument asks for the file
// form, which puts quotes around string values and leaves numbers and booleans bare. An action has
// no text in either form.
TEST_F(LiveOptions, FormatsMenuValuesForTheFlagAndTheFile) {
  const struct {
    int option;
    float value;
    const char* flag_text;
    const char* file_text;
  } cases[] = {
      {kAntialiasingRow, -3, "none", "\"none\""},
      {kAntialiasingRow, 99, "fxaa_extreme", "\"fxaa_extreme\""},
      {kAntialiasingRow, 1.49f, "fxaa", "\"fxaa\""},
      {kAntialiasingRow, 1.5f, "fxaa_extreme", "\"fxaa_extreme\""},
      {kFrameRate, 1, "60", "60"},
      {kBloomRow, 1, "true", "true"},
      {kUpscalingRow, 2, "fsr", "\"fsr\""},
      {kRenderResolutionRow, 2, "1920x1080", "\"1920x1080\""},
      {kSharpnessRow, 0.3f, "0.30", "0.30"},
      {1, 0.5f, "true", "true"},
      {1, 0.49f, "false", "false"},
      {0, 1, "", ""},
  };
  for (const auto& c : cases) {
    // Puts option and value into one number for the failure message: option 4 with 1.5 shows as
    // 401.5.
    SCOPED_TRACE(c.option * 100 + c.value);
    EXPECT_EQ(detail::FormatValue(Options()[c.option], c.value, false), c.flag_text);
    EXPECT_EQ(detail::FormatValue(Options()[c.option], c.value, true), c.file_text);
  }
}

TEST_F(LiveOptions, StoresSetsAppliesAndSavesOnlyChanges) {
  UseSettingsFile();
  PcOptionStoreValue(kFrameRate, 1);
  EXPECT_EQ(rex::cvar::GetFlagByName("frame_rate_limit"), "60.000000");
  // Storing the limit also sets this second flag, here to twice 60. It is not written to the file,
  // as the exact comparison below shows.
  EXPECT_EQ(rex::cvar::GetFlagByName("guest_vblank_rate"), "120");
  EXPECT_EQ(Read(settings()), "frame_rate_limit = 60\n");
  EXPECT_TRUE(log_.Contains("[Tolva options] frame_rate_limit = 60"));

  // The same choice again: nothing set, written or logged.
  log_.sink().clear();
  // With the file gone, a new write would show as a new file. The Read above has already waited
  // for the writer, so the earlier save can't bring it back.
  std::filesystem::remove(settings());
  // 1.2 rounds to index 1, the choice already stored, so it counts as no change.
  PcOptionStoreValue(kFrameRate, 1.2f);
  EXPECT_FALSE(std::filesystem::exists(settings()));
  EXPECT_TRUE(log_.texts().empty());

  // Forced, it is written all the same.
  detail::StoreValue(kFrameRate, 1, true);
  EXPECT_EQ(Read(settings()), "frame_rate_limit = 60\n");

  PcOptionStoreValue(kSharpnessRow, 0.25f);
  EXPECT_EQ(rex::cvar::GetFlagByName("upscaling_sharpness"), "0.250000");
  // Sharpness drives two flags; the second one has to follow or the cas effect would keep its old
  // strength.
  EXPECT_EQ(rex::cvar::GetFlagByName("present_cas_additional_sharpness"), "0.250000");
  PcOptionStoreValue(kUpscalingRow, kFsr);
  PcOptionStoreValue(kRenderResolutionRow, 2);
  // A new key goes to the end, so the lines stand in the order in which the options were first
  // stored.
  EXPECT_EQ(Read(settings()),
            "frame_rate_limit = 60\nupscaling_sharpness = 0.25\npresent_effect = \"fsr\"\n"
            "render_resolution = \"1920x1080\"\n");
  // The menu shows the new resolution at once, though its flag is registered as needing a restart.
  EXPECT_FLOAT_EQ(PcOptionDisplayValue(kRenderResolutionRow), 2);
}

// Options without a flag are passed over silently, with no file and no log line. The kind queries
// also accept -1, so a caller may ask before checking the index.
TEST_F(LiveOptions, StoringOnAnActionOrNoOptionDoesNothing) {
  UseSettingsFile();
  for (int option : {0, -1, 20}) {
    PcOptionStoreValue(option, 1);
  }
  EXPECT_FALSE(std::filesystem::exists(settings()));
  EXPECT_TRUE(log_.texts().empty());
  EXPECT_FALSE(PcOptionIsAction(-1));
  EXPECT_TRUE(PcOptionIsAction(0));
  EXPECT_TRUE(PcOptionIsSlider(kSharpnessRow));
  EXPECT_FALSE(PcOptionIsSlider(kFrameRate));
}

TEST_F(LiveOptions, WithoutASettingsPathValuesApplyButAreNotSaved) {
  PcOptionStoreValue(kBloomRow, 0);
  EXPECT_EQ(rex::cvar::GetFlagByName("bloom"), "false");
  // Without a path there must be no fallback to a file in the working directory.
  EXPECT_FALSE(std::filesystem::exists("tolva.toml"));
}

TEST_F(LiveOptions, ARefusedValueStaysOutOfTheMenuAndTheFile) {
  // No performance overlay is registered in this program, so its flag refuses every text.
  UseSettingsFile();
  ASSERT_EQ(rex::cvar::GetFlagInfo("performance_overlay"), nullptr);
  // Index 2 formats as detailed. After the refusal the row must still read 0, and the text that
  // was refused appears in the log.
  PcOptionStoreValue(kOverlayRow, 2);
  EXPECT_EQ(PcOptionDisplayValue(kOverlayRow), 0);
  EXPECT_FALSE(std::filesystem::exists(settings()));
  EXPECT_TRUE(log_.Contains("[Tolva options] performance_overlay refused the value detailed"));
}

// Shown texts are separate from flag texts: the last frame rate choice is 150 in the flag and
// Unlimited on screen. A toggle has no choice list of its own, yet it is described with two
// values, while a slider gives its maximum and no values.
TEST_F(LiveOptions, DescribesOptionsInThePlayerLanguage) {
  const PcOptionInfo anisotropic = PcOptionDescribe(kAnisotropicRow);
  EXPECT_EQ(anisotropic.label, "ANISOTROPIC FILTERING");
  EXPECT_EQ(anisotropic.values, (std::vector<std::string>{"Off", "4×", "16×"}));
  EXPECT_FALSE(anisotropic.slider);

  EXPECT_EQ(PcOptionDescribe(kAntialiasingRow).values, (std::vector<std::string>{"Off", "FXAA", "FXAA extreme"}));
  EXPECT_EQ(PcOptionDescribe(1).values, (std::vector<std::string>{"Off", "On"}));
  EXPECT_EQ(PcOptionDescribe(kFrameRate).values.back(), "Unlimited");
  EXPECT_TRUE(PcOptionDescribe(0).action);
  const PcOptionInfo sharpness = PcOptionDescribe(kSharpnessRow);
  EXPECT_TRUE(sharpness.slider);
  EXPECT_EQ(sharpness.slider_max, 1.0f);
  EXPECT_TRUE(sharpness.values.empty());

  // An index outside the table gives an empty description rather than an error.
  const PcOptionInfo none = PcOptionDescribe(20);
  EXPECT_TRUE(none.label.empty());
  EXPECT_TRUE(none.values.empty());
  EXPECT_FALSE(none.action);

  // The descriptions above were English, so this shows that the language is looked up at the call
  // and not kept from the first one.
  FLAGS_user_language_storage_() = 3;
  EXPECT_EQ(PcOptionDescribe(kBloomRow).values, (std::vector<std::string>{"Aus", "Ein"}));
}

// A flag can exist without a row, as kitobj023 does. The empty name must not match the calibration
// row, which has no flag.
TEST_F(LiveOptions, FindsOptionsByFlag) {
  EXPECT_EQ(PcOptionByCvar("upscaling_preset"), 13);
  EXPECT_EQ(PcOptionByCvar("active_reload_style"), 19);
  EXPECT_EQ(PcOptionByCvar("kitobj023"), -1);
  EXPECT_EQ(PcOptionByCvar(""), -1);
}

// Unlike an ordinary store, a reset also writes keys that already hold their default, so the file
// ends up with the whole category. Flags of the other category keep their value and stay out of
// the file.
TEST_F(LiveOptions, ResetPutsTheCategoryBackAndWritesEveryKey) {
  UseSettingsFile();
  ASSERT_TRUE(rex::cvar::SetFlagByName("bloom", "false"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("frame_rate_limit", "90"));
  ASSERT_TRUE(rex::cvar::SetFlagByName("active_reload_style", "classic"));
  EXPECT_EQ(PcOptionDisplayValue(kBloomRow), 0);

  PcOptionsResetDefaults(kVideoCategory);
  EXPECT_EQ(rex::cvar::GetFlagByName("bloom"), "true");
  EXPECT_EQ(rex::cvar::GetFlagByName("frame_rate_limit"), "30.000000");
  EXPECT_EQ(rex::cvar::GetFlagByName("active_reload_style"), "classic");  // another category
  EXPECT_EQ(PcOptionDisplayValue(kBloomRow), 1);
  const std::string text = Read(settings());
  for (const char* line : {"fullscreen = false\n", "frame_rate_limit = 30\n", "bloom = true\n",
                           "swap_post_effect = \"none\"\n", "upscaling_sharpness = 0.00\n",
                           "render_resolution = \"auto\"\n", "performance_overlay = \"off\"\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_EQ(text.find("active_reload_style"), std::string::npos);
  EXPECT_TRUE(log_.Contains("[Tolva options] bloom reset to true"));
}

TEST_F(LiveOptions, ResetTakesTheDefaultsFileBesideTheSettings) {
  UseSettingsFile();
  // The three lines cover a plain value, one followed by a comment that must be cut off, and one
  // outside the allowed range of 80 to 100.
  Write(dir_ / "tolva.default.toml", "frame_rate_limit = 60\nbloom = false # dim\nfield_of_view = 500\n");
  PcOptionsResetDefaults(kVideoCategory);
  EXPECT_EQ(rex::cvar::GetFlagByName("frame_rate_limit"), "60.000000");
  // The reset applies values as a store does, so the second rate flag follows the limit here too.
  EXPECT_EQ(rex::cvar::GetFlagByName("guest_vblank_rate"), "120");
  EXPECT_EQ(rex::cvar::GetFlagByName("bloom"), "false");
  // A default the flag refuses gives its own.
  EXPECT_EQ(rex::cvar::GetFlagByName("field_of_view"), "80.000000");
  EXPECT_TRUE(log_.Contains("field_of_view refused the default 500"));
}

// Both threads change a different key of the same file. If one save worked from an old copy of the
// text, the other key would fall back to the value of the round before.
TEST_F(LiveOptions, StoresFromTwoThreadsBothReachTheFile) {
  UseSettingsFile();
  for (int round = 0; round < 20; ++round) {
    // The values alternate because an unchanged choice is not saved: even rounds store false and
    // 60, odd rounds true and 90.
    std::thread a([&] { PcOptionStoreValue(kBloomRow, round % 2); });
    std::thread b([&] { PcOptionStoreValue(kFrameRate, 1 + round % 2); });
    a.join();
    b.join();
    // Both threads are joined before the read, so both changes are queued when Read waits for the
    // writer.
    const std::string text = Read(settings());
    ASSERT_NE(text.find(std::string("bloom = ") + (round % 2 ? "true" : "false")), std::string::npos) << round;
    ASSERT_NE(text.find(std::string("frame_rate_limit = ") + (round % 2 ? "90" : "60")), std::string::npos) << round;
  }
}

}  // namespace
}  // namespace tolva::menu::testing
