#include "testing/fixture_textures.h"

#include <algorithm>
#include <cstring>

#include "menu/menu_images.h"
#include "prompts/atlases.h"
#include "prompts/bitmap.h"
#include "prompts/canvas.h"
#include "prompts/dxt5.h"
#include "rex/graphics/texture_notices.h"

namespace tolva::testing {
namespace {

using prompts::Block;
using prompts::PadButton;
using prompts::Rgb;
using Sample = std::array<std::uint8_t, 16>;

constexpr Sample FromHex(const char (&hex)[33]) {
  auto nibble = [](char c) { return static_cast<std::uint8_t>(c <= '9' ? c - '0' : c - 'a' + 10); };
  Sample s{};
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  return s;
}

// The atlases' stored samples the kit hashes, in its order: a first one that
// gives the first-sample hash, two empty ones, and a last one that completes
// the atlas's hash. FNV-1a is nearly linear (each byte adds a small amount
// before the multiply), so these were found by lattice reduction.
struct Fingerprint {
  std::string_view atlas;
  Sample first, last;
};
constexpr Fingerprint kFingerprints[] = {
    {"Xbox360_18pt", FromHex("20040000070718071f051919040d07f4"), FromHex("20041d02070d0609073c1602030d0201")},
    {"HUD_ActionIcons2", FromHex("20fd0e0c0202023e013702090118180c"), FromHex("200dff1e0a00050216f503010a1f0706")},
    {"BrakmorHUD_ActionIcons", FromHex("200805030b0401020301370200070500"), FromHex("3cfd01340e14001b0ef5040306001b06")},
    {"HUD_Dir_ButtonA", FromHex("2001001b020a17180a0d051e1b081d1d"), FromHex("200d04051e0d1d0602050703020c0206")},
    {"HUD_Dir_ButtonB", FromHex("3cfd1c350610061d003f03010a01730b"), FromHex("3cfd07390a1e09060d31190005067a0f")},
    {"HUD_Dir_ButtonX", FromHex("20ef1b05fe00323e00040039091f0009"), FromHex("3cfd150205051e0e0d3f3f0105090716")},
    {"HUD_Dir_ButtonY", FromHex("20f6040d1e0d053f091d07000e000e0b"), FromHex("20010d060a1a001a0c067a0301780d03")},
};
// The last 16 bytes of the badge's window, after 48 zero bytes, found the same way.
constexpr Sample kBadgeWindowEnd = FromHex("3cfd071a0a090f1c1e04093700070d04");

// The game's own look of a prompt cell, made up: a face button's coloured
// disc with its letter, or a grey key with a short label.
struct Look {
  Rgb color;
  std::string_view label;
  bool disc;
};
Look LookOf(PadButton b) {
  constexpr Rgb kGrey{96, 100, 108};
  switch (b) {
    case PadButton::kA: return {{70, 170, 60}, "A", true};
    case PadButton::kB: return {{205, 55, 45}, "B", true};
    case PadButton::kX: return {{45, 95, 210}, "X", true};
    case PadButton::kY: return {{228, 182, 40}, "Y", true};
    case PadButton::kLeftTrigger: return {kGrey, "LT", false};
    case PadButton::kRightTrigger: return {kGrey, "RT", false};
    case PadButton::kLeftShoulder: return {kGrey, "LB", false};
    case PadButton::kRightShoulder: return {kGrey, "RB", false};
    case PadButton::kStart: return {kGrey, ">", false};
    case PadButton::kBack: return {kGrey, "<", false};
    case PadButton::kLeftStick: return {kGrey, "L", true};
    case PadButton::kRightStick: return {kGrey, "R", true};
    case PadButton::kLeftStickPress: return {kGrey, "L3", true};
    case PadButton::kRightStickPress: return {kGrey, "R3", true};
    case PadButton::kDpadAll: return {kGrey, "+", false};
    case PadButton::kDpadUp: return {kGrey, "^", false};
    case PadButton::kDpadDown: return {kGrey, "v", false};
    case PadButton::kDpadLeft: return {kGrey, "<", false};
    case PadButton::kDpadRight: return {kGrey, ">", false};
    case PadButton::kDpadUpDown: return {kGrey, "^v", false};
    case PadButton::kDpadLeftRight: return {kGrey, "<>", false};
  }
  return {kGrey, "?", false};
}

std::vector<std::uint8_t> DrawGameGlyph(PadButton button, int w, int h) {
  const Look look = LookOf(button);
  prompts::Canvas canvas(w, h);
  const float cx = w * 0.5f, cy = h * 0.5f, r = std::min(w, h) * 0.5f - 1.0f;
  const prompts::Sdf body =
      look.disc ? prompts::Circle(cx, cy, r) : prompts::RoundedRect(cx, cy, cx - 1.0f, r * 0.8f, 3.0f);
  const Rgb light{std::min(look.color.r + 60, 255.0f), std::min(look.color.g + 60, 255.0f),
                  std::min(look.color.b + 60, 255.0f)};
  canvas.Fill(body, prompts::VerticalGradient(light, look.color, cy - r, cy + r));
  canvas.Fill(prompts::Shell(prompts::Inset(body, 0.6f), 0.6f), Rgb{16, 16, 18});
  const bool small = look.label.size() > 1 || !(look.label[0] >= 'A' && look.label[0] <= 'Z');
  const prompts::Bitmap text = prompts::TextBitmap(look.label, small);
  const Rgb ink{10, 10, 10};
  prompts::DrawBitmap(canvas, text, cx, cy, prompts::FitScale(text, w - 8, h - 10),
                      [](float, float) { return Rgb{250, 250, 250}; }, false, &ink);
  return canvas.ToRgba8();
}

// `src` (w x h) over the image at (x0, y0), straight alpha.
void Paste(std::vector<std::uint8_t>& image, int width, const std::vector<std::uint8_t>& src, int x0, int y0, int w,
           int h) {
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::uint8_t* s = &src[(static_cast<std::size_t>(y) * w + x) * 4];
      std::uint8_t* d = &image[(static_cast<std::size_t>(y0 + y) * width + x0 + x) * 4];
      const float sa = s[3] / 255.0f, da = d[3] / 255.0f;
      const float out = sa + da * (1 - sa);
      if (out <= 0) continue;
      for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>((s[c] * sa + d[c] * da * (1 - sa)) / out + 0.5f);
      d[3] = static_cast<std::uint8_t>(out * 255.0f + 0.5f);
    }
  }
}

// At `at`, or at a new page-aligned block of physical memory when it is 0.
std::uint32_t Place(rex::memory::Memory& memory, const std::vector<std::uint8_t>& bytes, std::uint32_t at = 0) {
  if (bytes.empty()) return 0;
  if (at == 0) at = memory.GetPhysicalHeap()->Alloc(static_cast<std::uint32_t>(bytes.size()), 4096);
  if (at != 0) std::memcpy(memory.TranslateVirtual(at), bytes.data(), bytes.size());
  return at;
}

// The CRC-32 table's entry for `index` (reflected, polynomial 0xEDB88320).
std::uint32_t CrcEntry(std::uint32_t index) {
  for (int k = 0; k < 8; ++k) index = (index & 1) ? 0xEDB88320 ^ (index >> 1) : index >> 1;
  return index;
}

}  // namespace

std::vector<std::uint8_t> FixturePromptAtlas(std::string_view name) {
  const auto atlases = prompts::Atlases();
  const auto def = std::ranges::find(atlases, name, &prompts::AtlasDef::name);
  const auto print = std::ranges::find(kFingerprints, name, &Fingerprint::atlas);
  if (def == atlases.end() || print == std::end(kFingerprints)) return {};
  const int width = def->width, height = def->height;
  // Round-button atlases draw their discs on artwork; the others on nothing.
  std::vector<std::uint8_t> image(static_cast<std::size_t>(width) * height * 4, 0);
  if (def->round_buttons) {
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = &image[(static_cast<std::size_t>(y) * width + x) * 4];
        p[0] = static_cast<std::uint8_t>(40 + ((x / 3 + y / 5) % 4) * 12);
        p[1] = 78;
        p[2] = 96;
        p[3] = 255;
      }
    }
  }
  for (const prompts::Slot& s : def->slots) Paste(image, width, DrawGameGlyph(s.button, s.w, s.h), s.u, s.v, s.w, s.h);

  std::vector<std::uint8_t> stored(def->byte_size, 0);
  for (int by = 0; by < height / 4; ++by) {
    for (int bx = 0; bx < width / 4; ++bx) {
      prompts::PixelBlock pixels;
      for (int k = 0; k < 16; ++k) {
        const std::uint8_t* p = &image[(static_cast<std::size_t>(by * 4 + k / 4) * width + bx * 4 + k % 4) * 4];
        std::copy(p, p + 4, pixels[k].begin());
      }
      const Block block = prompts::EncodeDxt5(pixels);
      std::memcpy(&stored[prompts::TiledBlockOffset(bx, by, def->pitch_blocks)], block.data(), block.size());
    }
  }
  const std::array<const Sample*, 4> samples = {&print->first, nullptr, nullptr, &print->last};
  for (std::size_t i = 0; i < samples.size(); ++i) {
    std::uint8_t* at = &stored[def->fingerprint_offsets[i]];
    if (samples[i]) std::memcpy(at, samples[i]->data(), 16);
    else std::memset(at, 0, 16);
  }
  return stored;
}

std::uint32_t PlaceFixturePromptAtlas(rex::memory::Memory& memory, std::string_view name, std::uint32_t at) {
  const auto atlases = prompts::Atlases();
  const auto def = std::ranges::find(atlases, name, &prompts::AtlasDef::name);
  if (def == atlases.end() || (at != 0 && !memory.GetPhysicalHeap()->Contains(at + def->byte_size - 1))) return 0;
  at = Place(memory, FixturePromptAtlas(name), at);
  if (at != 0) rex::graphics::NotifyTextureCreated({at, def->width, def->height, true});
  return at;
}

std::vector<std::uint8_t> FixtureBlankBadge() {
  constexpr int kSide = 64;
  std::vector<std::uint8_t> texels(menu::kTextureBytes, 0);
  // Alpha first, as the game's badges store their texels.
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int dx = 2 * x - (kSide - 1), dy = 2 * y - (kSide - 1);
      const int r2 = dx * dx + dy * dy;
      if (r2 > 60 * 60) continue;
      const std::uint8_t shade = r2 >= 54 * 54 ? 150 : 70;
      std::uint8_t* t = &texels[static_cast<std::size_t>(y * kSide + x) * 4];
      t[0] = 255, t[1] = shade, t[2] = shade, t[3] = shade;
    }
  }
  std::uint8_t* window = &texels[menu::kBlankBadgeWindowOffset];
  std::memset(window, 0, menu::kWindowSize - kBadgeWindowEnd.size());
  std::memcpy(window + menu::kWindowSize - kBadgeWindowEnd.size(), kBadgeWindowEnd.data(), kBadgeWindowEnd.size());
  // The last texel, outside the disc, makes the checksum the game's.
  const auto tail = Crc32Forcing({texels.data(), texels.size() - 4}, menu::kBlankBadgeCrc);
  std::copy(tail.begin(), tail.end(), texels.end() - 4);
  return texels;
}

std::uint32_t PlaceFixtureBlankBadge(rex::memory::Memory& memory) { return Place(memory, FixtureBlankBadge()); }

std::array<std::uint8_t, 4> Crc32Forcing(std::span<const std::uint8_t> data, std::uint32_t crc) {
  std::uint32_t state = menu::Crc32(data) ^ 0xFFFFFFFF;  // the register before the final inversion
  // Each step's table entry is the one whose top byte is the next state's:
  // walk back from the wanted state to the four entries, then forward for the bytes.
  std::array<std::uint8_t, 256> by_top{};
  for (std::uint32_t i = 0; i < 256; ++i) by_top[CrcEntry(i) >> 24] = static_cast<std::uint8_t>(i);
  std::array<std::uint8_t, 4> entries{}, bytes{};
  std::uint32_t wanted = crc ^ 0xFFFFFFFF;
  for (int k = 3; k >= 0; --k) {
    entries[k] = by_top[wanted >> 24];
    wanted = (wanted ^ CrcEntry(entries[k])) << 8;
  }
  for (int k = 0; k < 4; ++k) {
    bytes[k] = static_cast<std::uint8_t>((state ^ entries[k]) & 0xFF);
    state = CrcEntry(entries[k]) ^ (state >> 8);
  }
  return bytes;
}

}  // namespace tolva::testing
