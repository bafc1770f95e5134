// The weapon HUD's active reload in the port's "modern" style (a gold
// perfect zone, gold bonus rounds with a light sweeping over them) and the
// class defaults of the Perfect Ammo mutator, both taken from the calls the
// HUD and menu scripts make through the function-call routine.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "menu/menu_images.h"
#include "menu/option_table.h"
#include "menu/pc_options.h"
#include "menu_patches/menu_patches.h"
#include "rex/logging.h"
#include "rex/memory/endian.h"
#include "rex/ppc/context.h"
#include "script/calls.h"
#include "script/hooks.h"
#include "script/reflection.h"
#include "script/state.h"
#include "script/watched_names.h"

// Takes chosen script calls on their way through the guest routine sub_822DF4D0 and changes what
// they draw or load. The two handlers at the end read the call from the registers: r4 is the
// calling frame, r5 the result address and r6 the function. They return true once they have run
// the routine themselves, and false when the call is still to be run. Outer draw calls set
// thread-local state before running the routine, and the SetPos and SetDrawColor calls nested in
// them come back to the same handler, which recolors according to that state.
REX_GUEST_IMPORT(sub_822DF4D0);

namespace tolva::script {
namespace {

// Byte offsets within the guest's color, alpha first. SetColor writes the other three and leaves
// alpha as the game set it.
constexpr std::uint32_t kDrawColorAlpha = 0;
constexpr std::uint32_t kDrawColorRed = 1;
constexpr std::uint32_t kDrawColorGreen = 2;
constexpr std::uint32_t kDrawColorBlue = 3;
struct Rgb {
  std::uint8_t red, green, blue;
};
constexpr Rgb kGold{245, 196, 24};
constexpr Rgb kBonusGold{214, 156, 22};
constexpr Rgb kSheen{255, 222, 120};
constexpr Rgb kHighlight{255, 252, 232};

constexpr double kLightSecondsPerRound = 0.02;
constexpr double kLightRestSeconds = 1.2;
constexpr double kLightReach = 1.5;
constexpr double kHighlightReach = 0.6;
// Far enough left that every round index within either reach is negative, so shine skips them all
// during the rest.
constexpr double kNoLight = -100.0;

constexpr std::uint32_t kClassDefaultObject = 0xEC;
constexpr const char* kFallbackPerfectAmmoIcon = "UI_Mutators.T_Mutators_Easy_SuperActiveReload";
constexpr float kPerfectAmmoExperience = -0.15f;

// Addresses point into guest memory, so that drawing can overwrite the values for a while; shots
// and remaining are copies taken beforehand, from which they are put back or worked out.
struct RoundsToDraw {
  std::uint32_t shots_address = 0;
  std::uint32_t remaining_address = 0;
  std::uint32_t draw_x_address = 0;
  std::int32_t shots = 0;
  float remaining = 0.0f;
};

// kGame leaves the game's colors alone; the other values make SetDrawColor calls coming from
// DrawAmmo get repainted.
enum class RoundsPaint { kGame = 0, kGold = 1, kSheen = 2, kHighlight = 3 };

struct ActiveReloadBar {
  bool drawing = false;
  // Counts SetPos calls made directly by the bar function since it began; ColorPerfectZone
  // recognizes the parts of the bar by this number, so it must restart at 0 for each bar.
  int set_pos_calls = 0;
};

thread_local ActiveReloadBar t_bar;
thread_local RoundsPaint t_rounds_paint = RoundsPaint::kGame;
thread_local float t_light_intensity = 0.0f;
// Set once DrawSuperAmmo has been drawn and cleared at each DrawWeaponInfo. It tells
// DrawRoundsWithGold whether the bonus rounds still have to be subtracted from the remaining ammo.
thread_local bool t_super_ammo_first = false;

std::atomic<int> g_weapon_bonus_shots{kNotLookedUp};
std::atomic<int> g_canvas_cur_x{kNotLookedUp};
std::atomic<int> g_canvas_draw_color{kNotLookedUp};
std::atomic<int> g_bar_draw_x{kNotLookedUp};
std::atomic<int> g_bar_color_index{kNotLookedUp};
std::atomic<std::uint32_t> g_icon_text{0};

void StoreU8(std::uint8_t* base, std::uint32_t address, std::uint8_t value) {
  rex::memory::Store<std::uint8_t>(base, address, value);
}

void SetColor(std::uint8_t* base, std::uint32_t color, Rgb rgb) {
  StoreU8(base, color + kDrawColorRed, rgb.red);
  StoreU8(base, color + kDrawColorGreen, rgb.green);
  StoreU8(base, color + kDrawColorBlue, rgb.blue);
}

std::uint32_t Locals(const std::uint8_t* base, std::uint32_t frame) { return LoadU32(base, frame + kFrameLocals); }

bool ModernStyle() { return FLAGS_active_reload_style_storage_() == "modern"; }

// The locals belong to the function that makes the draw call, not to the one being called. An
// absent local, a null weapon or no bonus shots gives nullopt, and the game then draws the ammo
// its own way. A result therefore has shots above 0, which the division in DrawRoundsWithGold
// relies on.
std::optional<RoundsToDraw> FindRoundsToDraw(const std::uint8_t* base, std::uint32_t frame) {
  std::uint32_t caller = LoadU32(base, frame + kFrameFunction);
  std::int32_t remaining_at = LocalOffset(base, caller, "RemainingAmmo");
  std::int32_t weapon_at = LocalOffset(base, caller, "Weap");
  std::int32_t draw_x_at = LocalOffset(base, caller, "DrawX");
  if (remaining_at < 0 || weapon_at < 0 || draw_x_at < 0) return std::nullopt;
  std::uint32_t locals = Locals(base, frame);
  std::uint32_t weapon = LoadU32(base, locals + static_cast<std::uint32_t>(weapon_at));
  if (weapon == 0) return std::nullopt;
  int shots_at = g_weapon_bonus_shots.load();
  if (shots_at == kNotLookedUp) {
    shots_at = ClassPropertyOffset(base, LoadU32(base, weapon + kObjectClass), "ActiveReload_NumBonusShots");
    g_weapon_bonus_shots.store(shots_at);
    if (spdlog::logger* log = rex::log::core()) {
      log->info("[Tolva active reload] DunWeapon.ActiveReload_NumBonusShots at +{}", shots_at);
    }
  }
  if (shots_at < 0) return std::nullopt;
  RoundsToDraw rounds;
  rounds.shots_address = weapon + static_cast<std::uint32_t>(shots_at);
  rounds.remaining_address = locals + static_cast<std::uint32_t>(remaining_at);
  rounds.draw_x_address = locals + static_cast<std::uint32_t>(draw_x_at);
  rounds.shots = static_cast<std::int32_t>(LoadU32(base, rounds.shots_address));
  rounds.remaining = LoadF32(base, rounds.remaining_address);
  if (rounds.shots <= 0) return std::nullopt;
  return rounds;
}

// Position of the light in rounds from the first bonus round. The three extra rounds are the reach
// of 1.5 on both sides, so the light enters and leaves gradually. With 8 shots a pass takes 11 *
// 0.02 = 0.22 s in a cycle of 1.42 s; at t = 0.11 the position is 5.5 - 1.5 = 4, the middle of the
// row.
double LightPosition(std::int32_t shots) {
  double seconds = std::chrono::duration<double>(std::chrono::nanoseconds(SteadyNanos())).count();
  double pass = (shots + 3) * kLightSecondsPerRound;
  double t = std::fmod(seconds, pass + kLightRestSeconds);
  return t < pass ? t / kLightSecondsPerRound - kLightReach : kNoLight;
}

// Runs the same draw call several times with altered caller locals: first the normal rounds, then
// the bonus rounds in gold, then single rounds again for the light. The order matters, because
// each pass starts at the DrawX left by the one before and the light has to lie over the gold.
void DrawRoundsWithGold(PPCContext& ctx, std::uint8_t* base, std::uint32_t frame, const RoundsToDraw& rounds) {
  const rex::ppc::Register r3 = ctx.r3, r4 = ctx.r4, r5 = ctx.r5, r6 = ctx.r6;
  const std::uint32_t code = LoadU32(base, frame + kFrameCode);
  // The routine moves the frame's code pointer on and may change the registers, so both are put
  // back before each pass to make it evaluate the same arguments again. The paint mode returns to
  // kGame so that later SetDrawColor calls keep their own colors.
  auto pass = [&](RoundsPaint paint) {
    ctx.r3 = r3;
    ctx.r4 = r4;
    ctx.r5 = r5;
    ctx.r6 = r6;
    StoreU32(base, frame + kFrameCode, code);
    t_rounds_paint = paint;
    __imp__sub_822DF4D0(ctx, base);
    t_rounds_paint = RoundsPaint::kGame;
  };
  const float shots = static_cast<float>(rounds.shots);
  // With the bonus count at zero the game's function treats the rounds as ordinary ones; the gold
  // comes from PaintRounds alone.
  StoreU32(base, rounds.shots_address, 0);

  // With 30 remaining and 5 bonus shots this pass draws 25 rounds and the gold pass 5. After
  // DrawSuperAmmo the remaining count is used unreduced.
  StoreFloat(base, rounds.remaining_address, t_super_ammo_first ? rounds.remaining : rounds.remaining - shots);
  pass(RoundsPaint::kGame);
  const float gold_x = LoadF32(base, rounds.draw_x_address);
  StoreFloat(base, rounds.remaining_address, shots);
  pass(RoundsPaint::kGold);
  const float end_x = LoadF32(base, rounds.draw_x_address);
  // Measured from how far the gold pass moved DrawX, so no width has to be known here: from 100 to
  // 140 with 5 shots gives 8 per round.
  const float round_width = (end_x - gold_x) / shots;

  const double light = LightPosition(rounds.shots);
  // Redraws the rounds near the light one at a time, brighter the closer their middle is. With the
  // light at 4 and a reach of 1.5, rounds 2 to 5 are tried: 3 and 4 get 1 - 0.5 / 1.5 = 0.67,
  // while 2 and 5 come to 0 and are skipped. Squaring narrows the highlight further.
  auto shine = [&](RoundsPaint paint, double reach, bool squared) {
    for (int round = static_cast<int>(std::floor(light - reach)); round <= static_cast<int>(std::floor(light + reach));
         ++round) {
      if (round < 0 || round >= rounds.shots) continue;
      double intensity = 1.0 - std::fabs(light - (round + 0.5)) / reach;
      if (intensity <= 0.0) continue;
      StoreFloat(base, rounds.draw_x_address, gold_x + static_cast<float>(round) * round_width);
      StoreFloat(base, rounds.remaining_address, 1.0f);
      t_light_intensity = static_cast<float>(squared ? intensity * intensity : intensity);
      pass(paint);
    }
  };
  shine(RoundsPaint::kSheen, kLightReach, false);
  shine(RoundsPaint::kHighlight, kHighlightReach, true);

  // Leaves the locals as the gold pass left them, since the light passes moved DrawX, and gives
  // the weapon its bonus shots back.
  StoreU32(base, rounds.shots_address, static_cast<std::uint32_t>(rounds.shots));
  StoreFloat(base, rounds.remaining_address, shots);
  StoreFloat(base, rounds.draw_x_address, end_x);
}

// Runs after SetPos, when CurX holds the new position, and before the bar draws there. With the
// bar at 200, a third SetPos at 260 turns gold; from the fourth on, only positions within half a
// unit of 200 do. A tint index other than 0 keeps the game's color.
void ColorPerfectZone(std::uint8_t* base, std::uint32_t canvas, std::uint32_t frame) {
  std::uint32_t caller = LoadU32(base, frame + kFrameFunction);
  std::int32_t cur_x_at = CachedCanvasOffset(base, g_canvas_cur_x, canvas, "CurX");
  std::int32_t color_at = CachedCanvasOffset(base, g_canvas_draw_color, canvas, "DrawColor");
  std::int32_t draw_x_at = CachedLocalOffset(base, g_bar_draw_x, caller, "DrawX");
  std::int32_t tint_at = CachedLocalOffset(base, g_bar_color_index, caller, "eARColor");
  if (cur_x_at < 0 || color_at < 0 || draw_x_at < 0 || tint_at < 0) return;
  std::uint32_t locals = Locals(base, frame);
  float x = LoadF32(base, canvas + static_cast<std::uint32_t>(cur_x_at));
  float bar_x = LoadF32(base, locals + static_cast<std::uint32_t>(draw_x_at));
  std::uint8_t tint = LoadU8(base, locals + static_cast<std::uint32_t>(tint_at));
  if (tint != 0) return;
  bool in_zone = (t_bar.set_pos_calls == 3 && x > bar_x) ||
                 (t_bar.set_pos_calls >= 4 && std::fabs(x - bar_x) < 0.5f);
  if (in_zone) SetColor(base, canvas + static_cast<std::uint32_t>(color_at), kGold);
}

// Must run after the game's SetDrawColor, which would otherwise overwrite the paint. Gold keeps
// the game's alpha; the light scales it, so alpha 255 at intensity 0.5 becomes 128. Intensity
// stays above 0 and at most 1, so the result fits a byte.
void PaintRounds(std::uint8_t* base, std::uint32_t canvas) {
  std::int32_t color_at = CachedCanvasOffset(base, g_canvas_draw_color, canvas, "DrawColor");
  if (color_at < 0) return;
  std::uint32_t color = canvas + static_cast<std::uint32_t>(color_at);
  if (t_rounds_paint == RoundsPaint::kGold) {
    SetColor(base, color, kBonusGold);
    return;
  }
  SetColor(base, color, t_rounds_paint == RoundsPaint::kSheen ? kSheen : kHighlight);
  float alpha = std::round(static_cast<float>(LoadU8(base, color + kDrawColorAlpha)) * t_light_intensity);
  StoreU8(base, color + kDrawColorAlpha, static_cast<std::uint8_t>(alpha));
}

// Writes to the class's default object, the experience value on each call and the icon path only
// if it does not already point to our text. All lookups are checked first, so a class that lacks
// one of them is left untouched.
void SetPerfectAmmoDefaults(std::uint8_t* base, std::uint32_t cls) {
  spdlog::logger* log = rex::log::core();
  const std::string class_name = ObjectName(base, cls);
  std::uint32_t defaults = LoadU32(base, cls + kClassDefaultObject);
  std::int32_t icon_at = ClassPropertyOffset(base, cls, "IconPath");
  std::int32_t experience_at = ClassPropertyOffset(base, cls, "SPXPBonusPercent");
  if (defaults == 0 || icon_at < 0 || experience_at < 0) {
    if (log) {
      log->warn("[Tolva perfect ammo] {}: no default object, IconPath or SPXPBonusPercent ({}, {})", class_name,
                icon_at, experience_at);
    }
    return;
  }
  StoreFloat(base, defaults + static_cast<std::uint32_t>(experience_at), kPerfectAmmoExperience);
  const std::uint32_t icon = defaults + static_cast<std::uint32_t>(icon_at);
  std::uint32_t text = g_icon_text.load();
  if (text != 0 && LoadU32(base, icon) == text) return;

  bool repainted = tolva::menu::InstallPerfectAmmoIcon(base);
  static std::string path;  // written once, with g_icon_text
  // The path is chosen and copied to the guest heap once and shared afterwards. The guest text has
  // two bytes per character plus a terminating zero, so the 45 characters of the fallback path
  // take 92 bytes.
  if (text == 0) {
    path = repainted ? tolva::menu::kPerfectAmmoIconPath : kFallbackPerfectAmmoIcon;
    std::uint32_t at = GuestHeapAlloc(static_cast<std::uint32_t>(2 * (path.size() + 1)));
    if (at == 0) return;
    for (std::size_t i = 0; i <= path.size(); ++i) {
      rex::memory::Store<std::uint16_t>(base, at + static_cast<std::uint32_t>(2 * i),
                                        i < path.size() ? static_cast<std::uint16_t>(path[i]) : 0);
    }
    g_icon_text.store(at);
    text = at;
  }
  const auto count = static_cast<std::uint32_t>(path.size() + 1);
  // A guest string is an address, a count and a capacity; both numbers include the terminating
  // zero.
  StoreU32(base, icon, text);
  StoreU32(base, icon + 4, count);
  StoreU32(base, icon + 8, count);
  if (log) log->info("[Tolva perfect ammo] {} set up: icon {}, experience {:.0f}%", class_name, path, -15.0);
}

std::string FullName(const std::uint8_t* base, std::uint32_t object) {
  std::uint32_t outer = LoadU32(base, object + kObjectOuter);
  return (outer == 0 ? std::string() : ObjectName(base, outer)) + "." + ObjectName(base, object);
}

}  // namespace

bool HandleActiveReloadCall(PPCContext& ctx, std::uint8_t* base) {
  const std::uint32_t function = ctx.r6.u32;
  const std::uint32_t frame = ctx.r4.u32;
  if (Is(base, function, kDrawWeaponInfo)) {
    // Cleared before the style is checked, so a value from an earlier frame cannot survive a
    // change of style.
    t_super_ammo_first = false;
    return false;
  }
  const bool watched = Is(base, function, kDrawActionReloadBar) || Is(base, function, kSetPos) ||
                       Is(base, function, kSetDrawColor) || Is(base, function, kDrawAmmo) ||
                       Is(base, function, kDrawSuperAmmo);
  if (!watched || !ModernStyle()) return false;
  const std::uint32_t caller = LoadU32(base, frame + kFrameFunction);

  if (Is(base, function, kDrawAmmo) || Is(base, function, kDrawSuperAmmo)) {
    std::optional<RoundsToDraw> rounds = FindRoundsToDraw(base, frame);
    if (!rounds) return false;
    if (Is(base, function, kDrawAmmo)) {
      DrawRoundsWithGold(ctx, base, frame, *rounds);
      return true;
    }
    // Hides the bonus shots only during this call; they must be back before DrawAmmo, which looks
    // them up again.
    StoreU32(base, rounds->shots_address, 0);
    __imp__sub_822DF4D0(ctx, base);
    StoreU32(base, rounds->shots_address, static_cast<std::uint32_t>(rounds->shots));
    t_super_ammo_first = true;
    return true;
  }
  if (Is(base, function, kDrawActionReloadBar)) {
    t_bar = {true, 0};
    __imp__sub_822DF4D0(ctx, base);
    t_bar.drawing = false;
    return true;
  }
  // The caller check keeps SetPos calls from functions nested deeper in the bar out of the count.
  if (Is(base, function, kSetPos) && t_bar.drawing && Is(base, caller, kDrawActionReloadBar)) {
    const std::uint32_t canvas = ctx.r3.u32;
    __imp__sub_822DF4D0(ctx, base);
    ++t_bar.set_pos_calls;
    ColorPerfectZone(base, canvas, frame);
    return true;
  }
  if (Is(base, function, kSetDrawColor) && t_rounds_paint != RoundsPaint::kGame && Is(base, caller, kDrawAmmo)) {
    const std::uint32_t canvas = ctx.r3.u32;
    __imp__sub_822DF4D0(ctx, base);
    PaintRounds(base, canvas);
    return true;
  }
  return false;
}

bool HandlePerfectAmmoCall(PPCContext& ctx, std::uint8_t* base) {
  const std::uint32_t function = ctx.r6.u32;
  const std::uint32_t caller = LoadU32(base, ctx.r4.u32 + kFrameFunction);
  if (!Is(base, function, kDynamicLoadObject) ||
      !(Is(base, caller, kConstructMutatorList) || Is(base, caller, kUpdateMutatorList))) {
    return false;
  }
  // Read before the call, because the routine may change r5. The call has been run by the time the
  // result is examined, so each path from here returns true, even when nothing was loaded.
  const std::uint32_t result = ctx.r5.u32;
  __imp__sub_822DF4D0(ctx, base);
  std::uint32_t loaded = LoadU32(base, result);
  if (loaded == 0) return true;
  if (FullName(base, loaded) == tolva::menu::kPerfectAmmoMutatorClass) SetPerfectAmmoDefaults(base, loaded);
  return true;
}

}  // namespace tolva::script
