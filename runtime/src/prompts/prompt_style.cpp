// Which prompts the player should see, and the atlas cells redrawn for them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include "log/log.h"
#include "prompts/pad_glyphs.h"
#include "prompts/prompt_worker.h"
#include "rex/logging.h"
#include "rex/thread/global_critical_region.h"

// Keeps the button art in the game's texture atlases in step with the player's input device, key
// bindings and pad layout. Each Tick resolves those inputs and folds them into a key string. An
// atlas instance is rewritten only when its stored key differs from that string. Draw works from
// the instance's original blocks, not from what was last written, so changes of style don't pile
// up. It decodes the blocks to an RGBA canvas, repaints the slots and encodes them again, and
// Write copies the result into guest memory.
REX_DEFINE_FLAG(std::string, controller_icons, "auto", "Input",
                "Button prompts: auto (follows the device last used), xbox, playstation, pc",
                .lifecycle(rex::cvar::Lifecycle::kHotReload)
                .validate("auto, xbox, playstation or pc", [](std::string_view text) {
                  // Lowercases a copy, so "PlayStation" passes too. The cast to unsigned char
                  // matters because std::tolower is undefined for negative char values.
                  std::string lower(text);
                  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                  // Empty text is accepted and acts like "auto", since CurrentStyle tests only for
                  // the three explicit names.
                  return lower.empty() || lower == "auto" || lower == "xbox" || lower == "playstation" || lower == "pc";
                }));

namespace tolva::prompts {

using rex::input::PadControl;
using rex::input::PadLayout;

// The order must match the Bind values: CurrentBindings stores the key read from entry i in
// keys[i], and PromptFor reads it back by Bind.
const std::array<std::string_view, kBindCount> kBindCvars = {
    "keybind_a",           "keybind_b",           "keybind_x",           "keybind_y",
    "keybind_left_trigger", "keybind_right_trigger", "keybind_left_shoulder", "keybind_right_shoulder",
    "keybind_start",       "keybind_back",        "keybind_lstick_up",   "keybind_lstick_down",
    "keybind_lstick_left", "keybind_lstick_right", "keybind_lstick_press", "keybind_rstick_up",
    "keybind_rstick_down", "keybind_rstick_left", "keybind_rstick_right", "keybind_rstick_press",
    "keybind_dpad_up",     "keybind_dpad_down",   "keybind_dpad_left",   "keybind_dpad_right",
};

namespace {

// Indexed by the numeric value of Style, so the order must follow that enum.
constexpr std::string_view kStyleNames[] = {"Xbox", "PlayStation", "keyboard and mouse"};

// Pad buttons with a pad control of their own, and that control.
struct Remappable {
  PadButton button;
  PadControl control;
};
// Whole sticks, stick directions and the d-pad have no entry, so a pad layout never changes their
// glyphs.
constexpr Remappable kRemappable[] = {
    {PadButton::kA, PadControl::kA},
    {PadButton::kB, PadControl::kB},
    {PadButton::kX, PadControl::kX},
    {PadButton::kY, PadControl::kY},
    {PadButton::kLeftTrigger, PadControl::kLeftTrigger},
    {PadButton::kRightTrigger, PadControl::kRightTrigger},
    {PadButton::kLeftShoulder, PadControl::kLeftShoulder},
    {PadButton::kRightShoulder, PadControl::kRightShoulder},
    {PadButton::kStart, PadControl::kStart},
    {PadButton::kBack, PadControl::kBack},
    {PadButton::kLeftStickPress, PadControl::kLeftThumb},
    {PadButton::kRightStickPress, PadControl::kRightThumb},
};

const Remappable* ByButton(PadButton b) {
  for (const Remappable& r : kRemappable) {
    if (r.button == b) return &r;
  }
  return nullptr;
}

// Here c is an index into a PadLayout, which is the numeric value of a PadControl.
const Remappable* ByControl(std::size_t c) {
  for (const Remappable& r : kRemappable) {
    if (static_cast<std::size_t>(r.control) == c) return &r;
  }
  return nullptr;
}

struct Default {
  Bind bind;
  std::string_view key;
};
// Keys shown when the binding's cvar yields no key name; a key set by the player wins over these.
constexpr Default kDefaults[] = {{kBindStart, "Return"}, {kBindB, "Backspace"},  {kBindDpadUp, "Up"},
                                 {kBindDpadDown, "Down"}, {kBindDpadLeft, "Left"}, {kBindDpadRight, "Right"}};

// Changes ASCII letters only and ignores the locale, so other bytes, such as UTF-8 in device
// names, pass through untouched.
std::string Lower(std::string s) {
  for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return s;
}

// True for slots whose art is a round button in an atlas with round buttons. Draw then confines
// its clearing to an ellipse instead of wiping the whole rectangle.
bool OnDisc(const AtlasDef& def, PadButton b) {
  if (!def.round_buttons) return false;
  switch (b) {
    case PadButton::kA:
    case PadButton::kB:
    case PadButton::kX:
    case PadButton::kY:
    case PadButton::kLeftStickPress:
    case PadButton::kRightStickPress: return true;
    default: return false;
  }
}

}  // namespace

std::string_view StyleName(Style style) { return kStyleNames[static_cast<int>(style)]; }

// Searches the layout backwards: the index is the control pressed, the value the control it acts
// as. If the entry for X holds A, asking for A returns X, the button the player must press. When
// several entries hold the same control, the lowest index with a matching button wins. Without a
// match the result is empty.
std::optional<PadButton> RemappedButton(PadButton button, const PadLayout& layout) {
  const Remappable* from = ByButton(button);
  if (from == nullptr) return std::nullopt;
  for (std::size_t i = 0; i < layout.size(); ++i) {
    if (layout[i] != from->control) continue;
    if (const Remappable* to = ByControl(i)) return to->button;
  }
  return std::nullopt;
}

PcPrompt PromptFor(PadButton button, const Bindings& bindings) {
  using L = PcPrompt::Layout;
  const auto& k = bindings.keys;
  auto single = [&](Bind b) { return PcPrompt{L::kSingle, {k[b]}}; };
  switch (button) {
    case PadButton::kA: return single(kBindA);
    case PadButton::kB: return single(kBindB);
    case PadButton::kX: return single(kBindX);
    case PadButton::kY: return single(kBindY);
    case PadButton::kLeftTrigger: return single(kBindLeftTrigger);
    case PadButton::kRightTrigger: return single(kBindRightTrigger);
    case PadButton::kLeftShoulder: return single(kBindLeftShoulder);
    case PadButton::kRightShoulder: return single(kBindRightShoulder);
    case PadButton::kStart: return single(kBindStart);
    case PadButton::kBack: return single(kBindBack);
    case PadButton::kLeftStick:
      // Cross keys go up, left, down, right, the order the right stick and d-pad use as well.
      return {L::kCross, {k[kBindLStickUp], k[kBindLStickLeft], k[kBindLStickDown], k[kBindLStickRight]}};
    case PadButton::kRightStick:
      // With mouse look on, the right stick's key bindings are ignored and no keys are passed.
      if (bindings.mouse_look) return {L::kMouseLook, {}};
      return {L::kCross, {k[kBindRStickUp], k[kBindRStickLeft], k[kBindRStickDown], k[kBindRStickRight]}};
    case PadButton::kLeftStickPress: return single(kBindLStickPress);
    case PadButton::kRightStickPress: return single(kBindRStickPress);
    case PadButton::kDpadAll:
      return {L::kCross, {k[kBindDpadUp], k[kBindDpadLeft], k[kBindDpadDown], k[kBindDpadRight]}};
    case PadButton::kDpadUp: return single(kBindDpadUp);
    case PadButton::kDpadDown: return single(kBindDpadDown);
    case PadButton::kDpadLeft: return single(kBindDpadLeft);
    case PadButton::kDpadRight: return single(kBindDpadRight);
    case PadButton::kDpadUpDown: return {L::kPair, {k[kBindDpadUp], k[kBindDpadDown]}};
    case PadButton::kDpadLeftRight: return {L::kPair, {k[kBindDpadLeft], k[kBindDpadRight]}};
  }
  // Reached only by a value outside the cases above.
  return {L::kSingle, {"?"}};
}

// An explicit setting beats device detection. Otherwise the kind of device active for user 0
// decides.
Style ButtonPrompts::Impl::CurrentStyle() const {
  const std::string icons = Lower(rex::cvar::GetFlagByName("controller_icons"));
  if (icons == "pc") return Style::kPc;
  if (icons == "playstation") return Style::kPlayStation;
  if (icons == "xbox") return Style::kXbox;
  rex::input::InputSystem* input = host_.input_system ? host_.input_system() : nullptr;
  if (input != nullptr) {
    switch (input->ActiveKind(0)) {
      // No active device yet: leave the switch and let mnk_mode decide below.
      case rex::input::ActiveDeviceKind::kNone: break;
      case rex::input::ActiveDeviceKind::kKeyboardMouse: return Style::kPc;
      case rex::input::ActiveDeviceKind::kPlayStation: return Style::kPlayStation;
      // Any other kind of device gets Xbox prompts.
      default: return Style::kXbox;
    }
  }
  return rex::cvar::GetFlagByName("mnk_mode") == "true" ? Style::kPc : Style::kXbox;
}

// Looks only at player 0's PlayStation pads, and falls back to DualSense when there are no slots
// or no such pad.
PsModel ButtonPrompts::Impl::CurrentPsModel() {
  const auto slots = host_.player_slots ? host_.player_slots() : std::nullopt;
  if (!slots) return PsModel::kDualSense;
  for (const input::PlayerAssignment::Slot& slot : *slots) {
    if (slot.keyboard || slot.player != 0 ||
        slot.device.controller_subtype != rex::input::ControllerSubtype::kPlayStation) {
      continue;
    }
    // The name decides: a pad called "Wireless Controller" counts as a DualShock 4, while one with
    // "DualSense" in its name, in any case, lets the search go on.
    if (Lower(slot.device.name).find("dualsense") == std::string::npos) return PsModel::kDualShock4;
  }
  return PsModel::kDualSense;
}

// Builds the keys in three layers, each able to replace the one before: the cvars, the defaults
// for empty entries, then the fixed menu keys.
Bindings ButtonPrompts::Impl::CurrentBindings() {
  Bindings b;
  for (int i = 0; i < kBindCount; ++i) b.keys[i] = PrimaryKeyName(rex::cvar::GetFlagByName(kBindCvars[i]));
  for (const Default& d : kDefaults) {
    if (b.keys[d.bind].empty()) b.keys[d.bind] = d.key;
  }
  // Menu keys replace even the player's own bindings. Without a host callback the game counts as
  // being played, so nothing is replaced.
  switch (host_.where_in_menus ? host_.where_in_menus() : script::Menus::kPlaying) {
    case script::Menus::kTitleScreen:
      b.keys[kBindA] = "Return";
      b.keys[kBindStart] = "Return";
      break;
    case script::Menus::kMenu:
      b.keys[kBindA] = "Return";
      b.keys[kBindB] = "Escape";
      b.keys[kBindStart] = "Return";
      break;
    case script::Menus::kPlaying: break;
  }
  // Anything but "false" turns mouse look on, an empty value included.
  b.mouse_look = rex::cvar::GetFlagByName("mnk_mouse") != "false";
  return b;
}

std::vector<Block> ButtonPrompts::Impl::Draw(const AtlasState& state, const std::vector<Block>& original,
                                             Style style, const Bindings& bindings, const PadLayout& layout,
                                             PsModel model) {
  const bool remapped = layout != rex::input::IdentityPadLayout();
  // Nothing to change, so the original blocks go back as they are, without a lossy DXT5 round
  // trip.
  if (style == Style::kXbox && !remapped) return original;

  const AtlasDef& def = state.def;
  const int W = def.width, H = def.height;
  std::vector<std::uint8_t> canvas(static_cast<std::size_t>(W) * H * 4, 0);
  // Does no bounds check; callers must keep x and y within the canvas.
  auto px = [&](int x, int y) { return &canvas[(static_cast<std::size_t>(y) * W + x) * 4]; };
  for (std::size_t i = 0; i < original.size() && i < state.block_coords.size(); ++i) {
    const PixelBlock p = DecodeDxt5(original[i]);
    const int bx = state.block_coords[i].first * 4, by = state.block_coords[i].second * 4;
    // Pixels run row by row within a 4x4 block: k = 6 is column 2, row 1.
    for (int k = 0; k < 16; ++k) std::memcpy(px(bx + k % 4, by + k / 4), p[k].data(), 4);
  }

  if (style == Style::kXbox) {
    // Read from a copy, because slots are overwritten in turn: with A and B swapped, B would
    // otherwise be filled from the already replaced A.
    const std::vector<std::uint8_t> source = canvas;
    for (const Slot& s : def.slots) {
      const std::optional<PadButton> t = RemappedButton(s.button, layout);
      if (!t || *t == s.button) continue;
      const auto s2 = std::find_if(def.slots.begin(), def.slots.end(), [&](const Slot& o) { return o.button == *t; });
      if (s2 == def.slots.end()) continue;
      for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
          // Nearest-neighbour scaling when slot sizes differ: from 16 pixels wide to 32, x = 31
          // reads column 15. Integer division keeps the result below the source size.
          const int sx = s2->u + (s2->w * x) / s.w, sy = s2->v + (s2->h * y) / s.h;
          std::memcpy(px(s.u + x, s.v + y), &source[(static_cast<std::size_t>(sy) * W + sx) * 4], 4);
        }
      }
    }
  } else {
    for (const Slot& s : def.slots) {
      const bool disc = OnDisc(def, s.button);
      // Tests the pixel's centre against an ellipse fitted to the slot and widened by kDiscMargin
      // on each side.
      auto inside = [&](int x, int y) {
        const float dx = ((static_cast<float>(x) + 0.5f) - (s.u + s.w * 0.5f)) / (s.w * 0.5f + kDiscMargin);
        const float dy = ((static_cast<float>(y) + 0.5f) - (s.v + s.h * 0.5f)) / (s.h * 0.5f + kDiscMargin);
        return dx * dx + dy * dy <= 1.0f;
      };
      // Clears one pixel beyond the slot on every side, clamped to the atlas, so no rim of the old
      // art is left around the new glyph.
      for (int y = std::max(s.v - 1, 0); y < std::min(s.v + s.h + 1, H); ++y) {
        for (int x = std::max(s.u - 1, 0); x < std::min(s.u + s.w + 1, W); ++x) {
          if (!disc || inside(x, y)) std::memset(px(x, y), 0, 4);
        }
      }
      std::vector<std::uint8_t> glyph;
      if (style == Style::kPlayStation) {
        // A button without a remapped counterpart keeps its own glyph.
        const PadButton button = RemappedButton(s.button, layout).value_or(s.button);
        glyph = DrawPlayStationGlyph(button, s.w, s.h, model);
      } else {
        glyph = DrawPcGlyph(PromptFor(s.button, bindings), s.w, s.h);
      }
      for (int y = 0; y < s.h && s.v + y < H; ++y) {
        for (int x = 0; x < s.w && s.u + x < W; ++x) {
          std::uint8_t* dst = px(s.u + x, s.v + y);
          // Outside the ellipse, pixels more opaque than kForeignAlpha keep the atlas art; fainter
          // ones take the glyph's pixel.
          if (disc && !inside(s.u + x, s.v + y) && dst[3] > kForeignAlpha) continue;
          std::memcpy(dst, &glyph[(static_cast<std::size_t>(y) * s.w + x) * 4], 4);
        }
      }
    }
  }

  std::vector<Block> blocks;
  blocks.reserve(state.block_coords.size());
  // Every block is encoded again, in block_coords order, which Write relies on when it pairs
  // blocks with block_offsets.
  for (const auto& [c, r] : state.block_coords) {
    PixelBlock p;
    for (int k = 0; k < 16; ++k) std::memcpy(p[k].data(), px(c * 4 + k % 4, r * 4 + k / 4), 4);
    blocks.push_back(EncodeDxt5(p));
  }
  return blocks;
}

bool ButtonPrompts::Impl::Write(rex::memory::Memory* memory, std::uint8_t* base, const AtlasState& state,
                                std::uint32_t physical, const std::vector<Block>& blocks) {
  auto& lock = rex::thread::global_critical_region::mutex();
  const std::uint32_t address = kPhysicalView + physical;  // wraps like the guest's 32 bits
  // The callbacks cover the atlas's full byte range and run both before and after the copy, each
  // call with a lock of its own.
  memory->TriggerPhysicalMemoryCallbacks(std::unique_lock(lock), address, state.def.byte_size, true, false, true);
  for (std::size_t i = 0; i < blocks.size() && i < state.block_offsets.size(); ++i) {
    // Each block has its own offset, so blocks need not lie in sequence. The host pointer takes
    // the plain physical address, not the view address given to the callbacks.
    std::memcpy(base + physical + state.block_offsets[i], blocks[i].data(), blocks[i].size());
  }
  memory->TriggerPhysicalMemoryCallbacks(std::unique_lock(lock), address, state.def.byte_size, true, false, true);
  return true;
}

void ButtonPrompts::Impl::Tick() {
  rex::memory::Memory* memory = host_.memory ? host_.memory() : nullptr;
  std::uint8_t* base = memory != nullptr ? memory->physical_membase() : nullptr;
  if (memory == nullptr || base == nullptr) return;

  const Style style = CurrentStyle();
  // The key must hold everything that affects Draw's output, or a change would leave old art in
  // place. A DualShock 4 with the identity layout gives "1|ds4".
  std::string key(1, static_cast<char>('0' + static_cast<int>(style)));
  const script::Menus where = host_.where_in_menus ? host_.where_in_menus() : script::Menus::kPlaying;
  const PadLayout identity = rex::input::IdentityPadLayout();
  // Menus use the identity layout, so remapping shows in prompts only during play.
  const PadLayout layout = where != script::Menus::kPlaying ? identity : rex::input::CurrentPadLayout();
  const bool remapped = layout != identity;
  // Left out for PC prompts, which Draw builds from the bindings alone.
  if (style != Style::kPc && remapped) key += "|" + rex::input::FormatPadLayout(layout);
  Bindings bindings;
  if (style == Style::kPc) {
    bindings = CurrentBindings();
    for (const std::string& k : bindings.keys) key += "|" + k;
    key += bindings.mouse_look ? "|look" : "|keys";
  }
  const PsModel model = CurrentPsModel();
  if (style == Style::kPlayStation && model == PsModel::kDualShock4) key += "|ds4";
  if (style != last_style_) {
    Info("[Tolva prompts] Button prompts: {}", StyleName(style));
    last_style_ = style;
  }

  Validate(base);
  CheckCreated(base);
  MaybeScan(base);

  for (AtlasState& state : atlases_) {
    std::optional<std::vector<Block>> blocks;
    for (Instance& instance : state.instances) {
      if (instance.written_key == key) continue;
      // Drawn at most once per atlas and tick, from the first outdated instance's original, then
      // shared by the other outdated instances.
      if (!blocks) blocks = Draw(state, instance.original, style, bindings, layout, model);
      Write(memory, base, state, instance.physical, *blocks);
      instance.written = *blocks;
      instance.written_key = key;
    }
  }
}

}  // namespace tolva::prompts
