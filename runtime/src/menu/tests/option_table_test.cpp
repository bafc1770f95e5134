/*
 * Pins down the option table and the flags behind it: the order and ids of the rows, the type,
 * default and limits of the flags, and the image scaling choices on offer. Other code addresses
 * options by their index in the table, so a moved row shows up here first. The image scaling list
 * is worked out at the call from two sources, the effects the SDK flag allows and the support
 * test, and the last tests vary one at a time.
 */
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "menu_fixture.h"

namespace tolva::menu::testing {
namespace {

using rex::cvar::FlagType;
using rex::cvar::Lifecycle;

// Comparing lists of const char* would compare addresses; as strings they compare by their text.
std::vector<std::string> Texts(const std::vector<const char*>& list) { return {list.begin(), list.end()}; }

using OptionTable = OptionsTest;

// The index runs through the whole table, while row starts again at 0 in each category: index 18
// is video row 18 and index 19 is game row 0. Rows with an id from 9106 up have no mapping, -1,
// and those with a lower id have one.
TEST_F(OptionTable, NumbersRowsWithoutGapsPerCategory) {
  const std::vector<Option>& table = Options();
  ASSERT_EQ(table.size(), 20u);
  struct Row {
    int category, row;
    Label label;
    const char* cvar;
    Kind kind;
    int psid, mapping;
  };
  const Row want[] = {
      {1, 0, kCalibrate, nullptr, kAction, 18, 11},
      {1, 1, kFullscreen, "fullscreen", kToggle, 22, 15},
      {1, 2, kFrameRateLimit, "frame_rate_limit", kChoice, 9106, -1},
      {1, 3, kFieldOfView, "field_of_view", kChoice, 9112, -1},
      {1, 4, kAntialiasing, "swap_post_effect", kChoice, 20, 13},
      {1, 5, kMotionBlur, "motion_blur", kToggle, 21, 14},
      {1, 6, kFilmGrain, "film_grain", kChoice, 9113, -1},
      {1, 7, kDepthOfField, "depth_of_field", kChoice, 9114, -1},
      {1, 8, kDynamicShadows, "dynamic_shadows", kChoice, 9115, -1},
      {1, 9, kAmbientOcclusion, "ambient_occlusion", kChoice, 9116, -1},
      {1, 10, kBloom, "bloom", kChoice, 9117, -1},
      {1, 11, kLensFlares, "lens_flares", kChoice, 9118, -1},
      {1, 12, kAnisotropic, "anisotropic_override", kChoice, 13, 2},
      {1, 13, kUpscalingPreset, "upscaling_preset", kChoice, 9119, -1},
      {1, 14, kRenderResolution, "render_resolution", kChoice, 9108, -1},
      {1, 15, kUpscaling, "present_effect", kChoice, 9107, -1},
      {1, 16, kSharpness, "upscaling_sharpness", kSlider, 9109, -1},
      {1, 17, kPerformanceOverlay, "performance_overlay", kChoice, 9110, -1},
      {1, 18, kPerformanceOverlayPosition, "performance_overlay_position", kChoice, 9111, -1},
      {0, 0, kActiveReload, "active_reload_style", kChoice, 9120, -1},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    const Option& o = table[i];
    EXPECT_EQ(o.category, want[i].category);
    EXPECT_EQ(o.row, want[i].row);
    EXPECT_EQ(o.label, want[i].label);
    // Whether a flag name exists is compared by itself, so the text comparison below runs only
    // when both sides have one.
    EXPECT_EQ(o.cvar == nullptr, want[i].cvar == nullptr);
    if (o.cvar && want[i].cvar) {
      EXPECT_STREQ(o.cvar, want[i].cvar);
    }
    EXPECT_EQ(o.kind, want[i].kind);
    EXPECT_EQ(o.psid, want[i].psid);
    EXPECT_EQ(o.mapping, want[i].mapping);
    // Choice rows must have a list, and the other kinds must have none, since a toggle's two
    // values and a slider's range are not kept there.
    EXPECT_EQ(o.kind == kChoice, !o.choices.empty());
  }
  EXPECT_EQ(Texts(table[2].choices), (std::vector<std::string>{"30", "60", "90", "120", "150"}));
  EXPECT_EQ(table[16].slider_min, 0.0f);
  EXPECT_EQ(table[16].slider_max, 1.0f);
  EXPECT_FLOAT_EQ(table[16].slider_step, 0.1f);
  // The SDK layer's presenter offers these three.
  EXPECT_EQ(Texts(table[15].choices), (std::vector<std::string>{"bilinear", "cas", "fsr"}));
}

TEST_F(OptionTable, RegistersItsFlagsInOrderWithDefaultsAndConstraints) {
  struct Flag {
    const char* name;
    FlagType type;
    const char* default_text;
    const char* category;
    Lifecycle lifecycle;
    std::vector<std::string> allowed;
    // An empty range means that the limits are not compared for this flag, not that they are known
    // to be absent.
    std::optional<std::pair<double, double>> range;
  };
  const std::vector<std::string> resolutions = {"auto", "1280x720", "1920x1080", "2560x1440", "3840x2160"};
  const std::vector<std::string> presets = {"custom", "native", "quality", "balanced", "performance"};
  const Flag flags[] = {
      {"frame_rate_limit", FlagType::Double, "30.000000", "Tolva/Graphics", Lifecycle::kHotReload, {}, {}},
      {"motion_blur", FlagType::Boolean, "true", "Tolva/Graphics", Lifecycle::kRequiresRestart, {}, {}},
      {"render_resolution", FlagType::String, "auto", "Tolva/Graphics", Lifecycle::kRequiresRestart, resolutions, {}},
      {"upscaling_preset", FlagType::String, "custom", "Tolva/Graphics", Lifecycle::kRequiresRestart, presets, {}},
      {"upscaling_sharpness", FlagType::Double, "0.000000", "Tolva/Graphics", Lifecycle::kHotReload, {}, {{0, 1}}},
      {"field_of_view", FlagType::Double, "80.000000", "Tolva/Graphics", Lifecycle::kHotReload, {}, {{80, 100}}},
      {"film_grain", FlagType::Boolean, "true", "Tolva/Graphics", Lifecycle::kHotReload, {}, {}},
      {"depth_of_field", FlagType::Boolean, "true", "Tolva/Graphics", Lifecycle::kHotReload, {}, {}},
      {"dynamic_shadows", FlagType::Boolean, "true", "Tolva/Graphics", Lifecycle::kHotReload, {}, {}},
      {"ambient_occlusion", FlagType::Boolean, "false", "Tolva/Graphics", Lifecycle::kHotReload, {}, {}},
      {"bloom", FlagType::Boolean, "true", "Tolva/Graphics", Lifecycle::kHotReload, {}, {}},
      {"kitobj023", FlagType::Boolean, "true", "Tolva/Graphics", Lifecycle::kRequiresRestart, {}, {}},
      {"lens_flares", FlagType::Boolean, "true", "Tolva/Graphics", Lifecycle::kHotReload, {}, {}},
      {"active_reload_style", FlagType::String, "modern", "Tolva/Gameplay", Lifecycle::kHotReload,
       {"modern", "classic"}, {}},
  };
  std::vector<std::string> order;
  // The registry also lists flags from elsewhere, so they are filtered out before the order is
  // compared. A flag missing from the registry shortens the list and fails the comparison as well.
  for (const rex::cvar::FlagEntry* e : rex::cvar::ListFlags()) {
    if (std::any_of(std::begin(flags), std::end(flags), [&](const Flag& f) { return e->name == f.name; }))
      order.push_back(e->name);
  }
  std::vector<std::string> want_order;
  for (const Flag& f : flags) want_order.push_back(f.name);
  EXPECT_EQ(order, want_order);

  for (const Flag& f : flags) {
    SCOPED_TRACE(f.name);
    const rex::cvar::FlagEntry* e = rex::cvar::GetFlagInfo(f.name);
    // The checks below read through the pointer, so the test has to stop here if the flag is
    // missing.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->type, f.type);
    EXPECT_EQ(e->category, f.category);
    EXPECT_EQ(e->lifecycle, f.lifecycle);
    EXPECT_EQ(e->constraints.allowed, f.allowed);
    EXPECT_EQ(rex::cvar::GetFlagByName(f.name), f.default_text);
    EXPECT_FALSE(e->description.empty());
    if (f.range) {
      EXPECT_EQ(e->constraints.min, f.range->first);
      EXPECT_EQ(e->constraints.max, f.range->second);
    }
  }
  // The typed storage must hold the default as well, because code can read it directly without
  // going through the registry's text.
  EXPECT_EQ(FLAGS_active_reload_style_storage_(), "modern");
  EXPECT_EQ(FLAGS_field_of_view_storage_(), 80.0);
}

// A refused text leaves the flag as it was, which after Reset is its default: 120 is above the
// field of view limit of 100, so 80 stays. Accepted numbers read back with six decimals, so 60
// becomes 60.000000.
TEST_F(OptionTable, FlagsFollowTheRegistryValueRules) {
  const struct {
    const char* name;
    const char* text;
    bool accepted;
    const char* reads;
  } cases[] = {
      {"frame_rate_limit", "60", true, "60.000000"},
      {"frame_rate_limit", "fast", false, "30.000000"},
      {"frame_rate_limit", "nan", false, "30.000000"},
      {"field_of_view", "120", false, "80.000000"},
      {"upscaling_sharpness", "0.5", true, "0.500000"},
      {"upscaling_sharpness", "1.5", false, "0.000000"},
      {"render_resolution", "1600x900", false, "auto"},
      {"render_resolution", "2560x1440", true, "2560x1440"},
      {"active_reload_style", "classic", true, "classic"},
      {"bloom", "yes", true, "true"},
      {"bloom", "TRUE", true, "false"},
      {"bloom", "0", true, "false"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " = " + c.text);
    // Starts each case from the defaults; otherwise a refused text would read back the value
    // accepted in an earlier case.
    Reset();
    EXPECT_EQ(rex::cvar::SetFlagByName(c.name, c.text), c.accepted);
    EXPECT_EQ(rex::cvar::GetFlagByName(c.name), c.reads);
  }
}

TEST_F(OptionTable, OffersTheImageScalingThePresenterSupports) {
  const Option& upscaling = Options()[15];
  // No support test is set at this point, and then the whole list is offered.
  EXPECT_EQ(Texts(ChoicesOf(upscaling)), (std::vector<std::string>{"bilinear", "cas", "fsr"}));

  // The support test filters the list and keeps its order. If it accepts nothing, bilinear is
  // offered all the same, so the row has a choice to show. In the second case bilinear itself is
  // refused and drops out, because other effects remain.
  const struct {
    const char* what;
    UpscalingSupport support;
    std::vector<std::string> want;
  } cases[] = {
      {"accepts nothing", [](const std::string&) { return false; }, {"bilinear"}},
      {"only sharpening", [](const std::string& e) { return e == "cas" || e == "fsr"; }, {"cas", "fsr"}},
      {"everything", [](const std::string&) { return true; }, {"bilinear", "cas", "fsr"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetUpscalingSupport(c.support);
    EXPECT_EQ(Texts(ChoicesOf(upscaling)), c.want);
    // Other rows keep their own list.
    EXPECT_EQ(Texts(ChoicesOf(Options()[4])), (std::vector<std::string>{"none", "fxaa", "fxaa_extreme"}));
  }
}

// The flag's allowed list decides which effects exist, but the menu keeps its own order, so
// metalfx comes last although the flag names it first. An effect the menu doesn't know, such as
// nearest, is left out, and an empty result falls back to bilinear.
TEST_F(OptionTable, TakesTheEffectsTheSdkFlagAllows) {
  // Taken as a copy, because the entry behind the pointer goes away when the flag is unregistered
  // below.
  const rex::cvar::FlagEntry original = *rex::cvar::GetFlagInfo("present_effect");
  const struct {
    const char* what;
    std::optional<std::vector<std::string>> allowed;  // nothing: not registered
    std::vector<std::string> want;
  } cases[] = {
      {"all four, in any order", std::vector<std::string>{"metalfx", "fsr", "cas", "bilinear"},
       {"bilinear", "cas", "fsr", "metalfx"}},
      {"none of the four", std::vector<std::string>{"nearest"}, {"bilinear"}},
      {"not registered", std::nullopt, {"bilinear"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The flag is removed first so that the changed entry can be registered under the same name;
    // the last case simply leaves it out.
    rex::cvar::UnregisterFlag("present_effect");
    if (c.allowed) {
      rex::cvar::FlagEntry entry = original;
      entry.constraints.allowed = *c.allowed;
      ASSERT_TRUE(rex::cvar::RegisterFlag(entry));
    }
    EXPECT_EQ(Texts(UpscalingChoices()), c.want);
  }
  // Puts the SDK's own entry back, since the registry is shared and the last case ends without the
  // flag.
  rex::cvar::UnregisterFlag("present_effect");
  ASSERT_TRUE(rex::cvar::RegisterFlag(original));
}

// 0.125 is exact in binary and lies halfway between 0.12 and 0.13; the tie goes to the even digit,
// which gives 0.12.
TEST_F(OptionTable, FormatsFloatsWithTwoDecimals) {
  const struct {
    float value;
    const char* text;
  } cases[] = {{0.3f, "0.30"}, {0.0f, "0.00"}, {1.0f, "1.00"}, {0.125f, "0.12"}, {0.35f, "0.35"}};
  for (const auto& c : cases) EXPECT_EQ(FormatFloat(c.value), c.text);
}

}  // namespace
}  // namespace tolva::menu::testing
