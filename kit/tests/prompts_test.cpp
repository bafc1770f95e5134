// The game's button prompts, redrawn in the memory of the game program the
// launcher built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <regex>
#include <set>

#include <stb/stb_image_write.h>

#include "game_program.h"
#include "menu/menu_images.h"
#include "prompts/atlases.h"
#include "prompts/legend_font.h"
#include "prompts/pad_glyphs.h"
#include "prompts/pc_glyphs.h"
#include "toolchain/compiler.h"

namespace tolva {
namespace {

using namespace game_program;

// A prompt atlas as the game stores it (tiled DXT5), decoded to RGBA rows.
struct Atlas {
  const prompts::AtlasDef* def = nullptr;
  std::string stored;
  std::vector<std::uint8_t> rgba;
  const std::uint8_t* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * def->width + x) * 4]; }
};

const prompts::AtlasDef& atlas_def(std::string_view name) {
  const auto atlases = prompts::Atlases();
  return *std::ranges::find(atlases, name, &prompts::AtlasDef::name);
}

Atlas read_atlas(const fs::path& file, std::string_view name) {
  Atlas a{&atlas_def(name), runtime::testing::read(file), {}};
  const auto& def = *a.def;
  if (a.stored.size() != def.byte_size) return a;
  a.rgba.assign(static_cast<std::size_t>(def.width) * def.height * 4, 0);
  for (int by = 0; by < def.height / 4; ++by) {
    for (int bx = 0; bx < def.width / 4; ++bx) {
      prompts::Block block;
      std::memcpy(block.data(), a.stored.data() + prompts::TiledBlockOffset(bx, by, def.pitch_blocks), block.size());
      const prompts::PixelBlock pixels = prompts::DecodeDxt5(block);
      for (int k = 0; k < 16; ++k)
        std::memcpy(&a.rgba[(static_cast<std::size_t>(by * 4 + k / 4) * def.width + bx * 4 + k % 4) * 4], pixels[k].data(), 4);
    }
  }
  return a;
}

// The picture for eyes, on a mid-grey ground, under build/test-artifacts.
void write_picture(const Atlas& a, const std::string& name) {
  const int w = a.def->width, h = a.def->height;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int i = 0; i < w * h; ++i)
    for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<std::uint8_t>((a.rgba[i * 4 + c] * a.rgba[i * 4 + 3] + 96 * (255 - a.rgba[i * 4 + 3])) / 255);
  fs::create_directories(TOLVA_TEST_ARTIFACTS);
  stbi_write_png((fs::path(TOLVA_TEST_ARTIFACTS) / (name + ".png")).c_str(), w, h, 3, rgb.data(), w * 3);
}

bool on_disc(const prompts::Slot& s, int x, int y) {
  const float dx = ((x + 0.5f) - (s.u + s.w * 0.5f)) / (s.w * 0.5f + prompts::kDiscMargin);
  const float dy = ((y + 0.5f) - (s.v + s.h * 0.5f)) / (s.h * 0.5f + prompts::kDiscMargin);
  return dx * dx + dy * dy <= 1.0f;
}

// How far a cell of the atlas is from a glyph of the cell's size: the mean
// difference of their colours as seen over black, and of their alpha (0 to 255).
double cell_distance(const Atlas& a, const prompts::Slot& s, const std::vector<std::uint8_t>& glyph, bool disc) {
  double sum = 0;
  int n = 0;
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) {
      if (disc && !on_disc(s, s.u + x, s.v + y)) continue;
      const std::uint8_t* p = a.at(s.u + x, s.v + y);
      const std::uint8_t* g = &glyph[(static_cast<std::size_t>(y) * s.w + x) * 4];
      for (int c = 0; c < 3; ++c) sum += std::abs(p[c] * p[3] - g[c] * g[3]) / 255.0;
      sum += std::abs(p[3] - g[3]);
      n += 4;
    }
  }
  return n ? sum / n : 0;
}

// The atlas's cells grown by a pixel, in blocks: what a redraw may touch.
std::set<std::uint32_t> cell_blocks(const prompts::AtlasDef& def) {
  std::set<std::uint32_t> offsets;
  for (const prompts::Slot& s : def.slots)
    for (int y = std::max(s.v - 1, 0); y <= std::min(s.v + s.h, def.height - 1); ++y)
      for (int x = std::max(s.u - 1, 0); x <= std::min(s.u + s.w, def.width - 1); ++x)
        offsets.insert(prompts::TiledBlockOffset(x / 4, y / 4, def.pitch_blocks));
  return offsets;
}

// Outside its cells a redrawn atlas keeps the game's bytes.
void expect_only_cells_changed(const Atlas& redrawn, const Atlas& game) {
  ASSERT_EQ(redrawn.stored.size(), game.stored.size());
  const auto cells = cell_blocks(*game.def);
  for (std::size_t at = 0; at < game.stored.size(); at += 16) {
    if (!cells.contains(static_cast<std::uint32_t>(at))) {
      ASSERT_EQ(redrawn.stored.compare(at, 16, game.stored, at, 16), 0) << game.def->name << " at " << at;
    }
  }
}

// The game's prompt atlases found in the memory of the game program the
// launcher built, redrawn for the device in the player's hands and for the
// style the options ask for: keyboard glyphs of the keys bound, PlayStation
// glyphs, the game's own again for an Xbox pad, and its own moved between
// cells for a pad layout in play; an atlas the game loads again is redrawn,
// one it overwrites let go. The perfect ammo mutator's icon goes over the
// menu's blank badge when the game loads the mutator.
TEST(ProjectKit, RedrawsTheGamesButtonPromptsForTheDeviceInHand) {
  if (!toolchain::compiler()) FAIL() << "no usable clang on PATH (make test installs clang-19)";
  Launcher l;
  auto app = std::make_shared<runtime::testing::FakeApp>();
  install_menus_game(l, app);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path out = l.root / "out";
  fs::create_directories(out);
  auto dump = [&](const std::string& id, std::uint32_t size, const std::string& file) {
    return "dump " + id + "+0 " + std::to_string(size) + " \"" + (out / file).string() + "\"\n";
  };
  std::string script = fixture_calls_with(R"(class UIScene_Mutators Object
class Mutator Object
class DunMutator Mutator
class Package Object
property DunMutator.IconPath string
property DunMutator.SPXPBonusPercent float
function UIScene_Mutators.ConstructMutatorList
function Object.DynamicLoadObject ObjectName:string ObjectClass:object
object mutators UIScene_Mutators
object DunGame Package
object mutator_defaults DunMutator
set DunMutator+0x28 @DunGame
set DunMutator+0xEC @mutator_defaults
class DunPlayerController PlayerController
class DunPlayerInput PlayerInput
object soldier DunPlayerController
object look DunPlayerInput soldier
set soldier.Player @player
)");
  // The options start with the Xbox style: every atlas keeps the game's blocks.
  script += "wait 2\n" + dump("prompt_font", 65536, "font-game") + dump("prompt_icons", 65536, "icons-game") +
            "flag controller_icons auto\n"  // no device used yet, keyboard and mouse on: keys
            "wait 1.5\n" + dump("prompt_font", 65536, "font-keys") + dump("prompt_icons", 65536, "icons-keys") +
            "press a\npad\n"  // the player takes up the pad
            "wait 1.5\n" + dump("prompt_font", 65536, "font-pad") +
            "flag controller_icons playstation\n"
            "wait 1.5\n" + dump("prompt_font", 65536, "font-ps") + dump("prompt_icons", 65536, "icons-ps") +
            "flag controller_icons auto\nkey W down\npad\nkey W up\n"  // and the keyboard again
            "wait 1.5\n" + dump("prompt_font", 65536, "font-keys-again") +
            // Player 1 leaves the front end for a match, with A and B swapped on the pad.
            "body look PlayerInput.PlayerInput DeltaTime=0.016\nmenus\n"
            "flag pad_remap B,A,X,Y,LB,RB,LT,RT,LS,RS,Back,Start,Up,Down,Left,Right\nflag pad_custom true\n"
            "flag controller_icons xbox\n"
            "wait 1.5\n" + dump("prompt_font", 65536, "font-remapped") +
            // The game loads the atlas again over the redrawn copy; it overwrites another copy.
            "atlas prompt_font Xbox360_18pt\n"
            "set prompt_dir_a+272 0\n"
            "wait 1.5\n" + dump("prompt_font", 65536, "font-reloaded") +
            dump("mutator_badge", 16384, "badge") +
            "returns Object.DynamicLoadObject @DunMutator\n"
            "call mutators Object.DynamicLoadObject from UIScene_Mutators.ConstructMutatorList\n" +
            dump("mutator_badge", 16384, "icon") +
            "body menu UIWidget_MainMenu.HandleMenuSelection ParentScreen=1 SelectedOption=$quit bIsSimulating=0\n";
  const auto calls = l.root / "prompts.calls";
  runtime::testing::write(calls, script);
  unsetenv("TOLVA_STANDIN_MODULE");
  // The scripted pad is there; its own press comes long after the test.
  setenv("TOLVA_KITOBJ032", "600:a", 1);
  auto lines = play(l, app, "\nfixture_calls = \"" + calls.string() + "\"\ncontroller_icons = \"xbox\"\n");
  unsetenv("TOLVA_KITOBJ032");
  ASSERT_TRUE(in_order(lines, {"[Tolva input] Scripted pad with 1 presses",
                               "[Tolva fixture] The game loads its texture Xbox360_18pt at ",
                               "[Tolva prompts] Found Xbox360_18pt at physical 0x",
                               "[Tolva prompts] Button prompts: keyboard and mouse",
                               "[Tolva fixture] Player 1's pad: status 0, buttons 0x1000",
                               "[Tolva prompts] Button prompts: Xbox",
                               "[Tolva prompts] Button prompts: PlayStation",
                               "[Tolva prompts] Button prompts: keyboard and mouse",
                               "[Tolva menus] Player 1 left the front end (DunPlayerController)",
                               "[Tolva fixture] Where in the menus: 0",
                               "[Tolva prompts] Button prompts: Xbox",
                               "[Tolva fixture] The game loads its texture Xbox360_18pt again at ",
                               "[Tolva prompts] HUD_Dir_ButtonA at 0x",
                               "[Tolva menu images] Perfect ammo icon written over the blank mutator badge at ",
                               "[Tolva perfect ammo] DunMutator set up: icon UI_Mutators.T_Mutators_Blank",
                               "[Tolva menu] Quit Game chosen"}));
  auto count = [&](const std::string& text) { return count_lines(lines, text); };
  EXPECT_EQ(count("skipped"), 0) << ::testing::PrintToString(lines);
  for (const auto& atlas : prompts::Atlases()) EXPECT_EQ(count("[Tolva prompts] Found " + std::string(atlas.name) + " at"), 1) << atlas.name;

  // Where the player is in the menus decides the keys A, B and Start show.
  static const std::regex where(R"(Where in the menus: ([0-9]))");
  std::smatch m;
  const auto menus = std::ranges::find_if(lines, [&](const std::string& s) { return std::regex_search(s, m, where); });
  ASSERT_NE(menus, lines.end());
  const int in_menus = std::stoi(m[1]);
  ASSERT_TRUE(prompts::LoadLegendFont((l.runtime() / "legend.ttf").string()));
  using L = prompts::PcPrompt::Layout;
  using B = prompts::PadButton;
  // The fixture's keys are the options' defaults.
  auto keys_for = [&](B b) -> prompts::PcPrompt {
    switch (b) {
      case B::kA: return {L::kSingle, {in_menus ? "Return" : "Space"}};
      case B::kB: return {L::kSingle, {in_menus == 2 ? "Escape" : "F"}};
      case B::kX: return {L::kSingle, {"E"}};
      case B::kY: return {L::kSingle, {"Q"}};
      case B::kLeftTrigger: return {L::kSingle, {"RMB"}};
      case B::kRightTrigger: return {L::kSingle, {"LMB"}};
      case B::kLeftShoulder: return {L::kSingle, {"G"}};
      case B::kRightShoulder: return {L::kSingle, {"R"}};
      case B::kStart: return {L::kSingle, {in_menus ? "Return" : "Escape"}};
      case B::kBack: return {L::kSingle, {"Tab"}};
      case B::kLeftStick: return {L::kCross, {"W", "A", "S", "D"}};
      case B::kRightStick: return {L::kMouseLook, {}};
      case B::kLeftStickPress: return {L::kSingle, {"Ctrl"}};
      case B::kRightStickPress: return {L::kSingle, {"MMB"}};
      case B::kDpadAll: return {L::kCross, {"1", "4", "3", "2"}};
      case B::kDpadUp: return {L::kSingle, {"1"}};
      case B::kDpadDown: return {L::kSingle, {"3"}};
      case B::kDpadLeft: return {L::kSingle, {"4"}};
      case B::kDpadRight: return {L::kSingle, {"2"}};
      case B::kDpadUpDown: return {L::kPair, {"1", "3"}};
      case B::kDpadLeftRight: return {L::kPair, {"4", "2"}};
    }
    return {};
  };

  const Atlas font_game = read_atlas(out / "font-game", "Xbox360_18pt");
  const Atlas icons_game = read_atlas(out / "icons-game", "HUD_ActionIcons2");
  ASSERT_FALSE(font_game.rgba.empty());
  ASSERT_FALSE(icons_game.rgba.empty());
  // Each cell of a redrawn atlas shows its glyph, drawn again here, far
  // closer than the game's own cell, which shows another picture.
  struct Redraw {
    std::string file;
    const Atlas* game;
    bool pad;
  };
  const Redraw redraws[] = {{"font-keys", &font_game, false}, {"icons-keys", &icons_game, false},
                            {"font-ps", &font_game, true}, {"icons-ps", &icons_game, true}};
  for (const Redraw& r : redraws) {
    SCOPED_TRACE(r.file);
    const Atlas redrawn = read_atlas(out / r.file, r.game->def->name);
    ASSERT_FALSE(redrawn.rgba.empty());
    write_picture(redrawn, "prompts-" + r.file);
    expect_only_cells_changed(redrawn, *r.game);
    for (const prompts::Slot& s : r.game->def->slots) {
      const bool disc = r.game->def->round_buttons &&
                        (s.button <= B::kY || s.button == B::kLeftStickPress || s.button == B::kRightStickPress);
      auto glyph_of = [&](B b) {
        return r.pad ? prompts::DrawPlayStationGlyph(b, s.w, s.h, prompts::PsModel::kDualSense)
                     : prompts::DrawPcGlyph(keys_for(b), s.w, s.h);
      };
      const auto glyph = glyph_of(s.button);
      const double near = cell_distance(redrawn, s, glyph, disc);
      // The nearest glyph of another button, and the game's own cell.
      double other = cell_distance(*r.game, s, glyph, disc);
      for (int b = 0; b <= static_cast<int>(B::kDpadLeftRight); ++b)
        if (auto g = glyph_of(static_cast<B>(b)); g != glyph) other = std::min(other, cell_distance(redrawn, s, g, disc));
      EXPECT_LT(near, 10.0) << "cell at " << s.u << "," << s.v;
      EXPECT_GT(other, 1.5 * near) << "cell at " << s.u << "," << s.v;
      // Around a disc the game's artwork stays.
      if (disc) {
        const std::uint8_t *now = redrawn.at(s.u, s.v), *was = r.game->at(s.u, s.v);
        EXPECT_GT(was[3], 200);
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(now[c], was[c], 24) << "corner of the disc at " << s.u << "," << s.v;
      }
    }
  }
  write_picture(font_game, "prompts-font-game");
  // The Xbox pad brings the game's own blocks back; the keyboard its keys again.
  EXPECT_TRUE(runtime::testing::read(out / "font-pad") == font_game.stored);
  EXPECT_TRUE(runtime::testing::read(out / "font-keys-again") == runtime::testing::read(out / "font-keys"));

  // In play with A and B swapped, the A cells show the game's B glyph scaled
  // to them and the B cells its A glyph; the other cells stay the game's.
  const Atlas remapped = read_atlas(out / "font-remapped", "Xbox360_18pt");
  ASSERT_FALSE(remapped.rgba.empty());
  write_picture(remapped, "prompts-font-remapped");
  expect_only_cells_changed(remapped, font_game);
  const auto& slots = font_game.def->slots;
  auto cell_of = [&](const prompts::Slot& s, const prompts::Slot& from) {
    std::vector<std::uint8_t> cell(static_cast<std::size_t>(s.w) * s.h * 4);
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x)
        std::memcpy(&cell[(static_cast<std::size_t>(y) * s.w + x) * 4],
                    font_game.at(from.u + from.w * x / s.w, from.v + from.h * y / s.h), 4);
    return cell;
  };
  for (const prompts::Slot& s : slots) {
    SCOPED_TRACE(::testing::Message() << "cell at " << s.u << "," << s.v);
    const double own = cell_distance(remapped, s, cell_of(s, s), false);
    if (s.button != B::kA && s.button != B::kB) {
      EXPECT_LT(own, 4.0);
      continue;
    }
    const B other = s.button == B::kA ? B::kB : B::kA;
    const double swapped = cell_distance(remapped, s, cell_of(s, *std::ranges::find(slots, other, &prompts::Slot::button)), false);
    EXPECT_LT(swapped, 10.0);
    EXPECT_GT(own, 1.5 * swapped);
  }
  // Loaded again, the atlas is the new original and is drawn again at once.
  EXPECT_TRUE(runtime::testing::read(out / "font-reloaded") == remapped.stored);

  // The icon, byte for byte, over the blank badge that was there.
  const std::string badge = runtime::testing::read(out / "badge"), icon = runtime::testing::read(out / "icon");
  const std::string_view kit_icon(reinterpret_cast<const char*>(menu::kPerfectAmmoIconTexture.data()), menu::kTextureBytes);
  EXPECT_EQ(badge.size(), menu::kTextureBytes);
  EXPECT_NE(badge, kit_icon);
  EXPECT_TRUE(icon == kit_icon);
}

}  // namespace
}  // namespace tolva
