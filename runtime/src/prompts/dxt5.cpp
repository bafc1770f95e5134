/*
 * Converts 4 x 4 pixel blocks to and from the GPU's DXT5 storage and finds where a block lies in a
 * tiled texture. DecodeDxt5 undoes the word swap first, then reads an alpha index and a colour
 * index per pixel. EncodeDxt5 runs the other way: it picks the palette ends, chooses the nearest
 * entry for each pixel and swaps the words last. Both share FourColours, so the encoder measures
 * errors against the colours the decoder will produce. No state is kept between calls.
 */
#include "prompts/dxt5.h"

#include <algorithm>
#include <cmath>

namespace tolva::prompts {
namespace {

constexpr std::uint32_t kBppLog2 = 4;  // 16-byte elements
constexpr int kPowerIterations = 8;
constexpr std::uint8_t kColourAlphaMin = 9;  // pixels below hardly show

using Rgbf = std::array<float, 3>;

// Swapping twice gives back the input, so the same function serves the decoder on the way in and
// the encoder on the way out.
Block SwapWords(const Block& in) {
  Block out{};
  for (int k = 0; k < 8; ++k) {
    out[2 * k] = in[2 * k + 1];
    out[2 * k + 1] = in[2 * k];
  }
  return out;
}

Rgbf From565(std::uint16_t c) {
  // Integer division truncates below: a red of 15 gives 15 * 255 / 31 = 123, and To565 rounds 123
  // back to 15.
  const int r5 = (c >> 11) & 31;
  const int g6 = (c >> 5) & 63;
  const int b5 = c & 31;
  return {static_cast<float>(r5 * 255 / 31), static_cast<float>(g6 * 255 / 63), static_cast<float>(b5 * 255 / 31)};
}

std::uint16_t To565(float r, float g, float b) {
  // The encoder's endpoints lie on a fitted line that can run outside 0 to 255, so the clamp keeps
  // a channel from spilling into its neighbour's bits.
  const long r5 = std::clamp(std::lroundf(r * 31.0f / 255.0f), 0L, 31L);
  const long g6 = std::clamp(std::lroundf(g * 63.0f / 255.0f), 0L, 63L);
  const long b5 = std::clamp(std::lroundf(b * 31.0f / 255.0f), 0L, 31L);
  return static_cast<std::uint16_t>(r5 << 11 | g6 << 5 | b5);
}

// The order of the two ends picks the form: a0 > a1 gives six blends between them, otherwise four
// blends plus plain 0 and 255.
std::array<int, 8> AlphaPalette(int a0, int a1) {
  if (a0 > a1) {
    return {a0, a1, (6 * a0 + a1) / 7, (5 * a0 + 2 * a1) / 7, (4 * a0 + 3 * a1) / 7,
            (3 * a0 + 4 * a1) / 7, (2 * a0 + 5 * a1) / 7, (a0 + 6 * a1) / 7};
  }
  return {a0, a1, (4 * a0 + a1) / 5, (3 * a0 + 2 * a1) / 5, (2 * a0 + 3 * a1) / 5, (a0 + 4 * a1) / 5, 0, 255};
}

std::array<Rgbf, 4> FourColours(std::uint16_t c0, std::uint16_t c1) {
  const Rgbf e0 = From565(c0);
  const Rgbf e1 = From565(c1);
  std::array<Rgbf, 4> p{e0, e1, {}, {}};
  for (int ch = 0; ch < 3; ++ch) {
    p[2][ch] = std::floor((2.0f * e0[ch] + e1[ch]) / 3.0f);
    p[3][ch] = std::floor((e0[ch] + 2.0f * e1[ch]) / 3.0f);
  }
  return p;
}

}  // namespace

std::uint32_t TiledBlockOffset(std::uint32_t x, std::uint32_t y, std::uint32_t pitch_blocks) {
  // Rounded up to whole 32-block tiles. With a pitch of 64, block (33, 2) is in macro tile 1, so
  // its offset is 16384, plus 1024 from bit 1 of y, plus 32 from bit 0 of x: 17440.
  const std::uint32_t tiles_across = (pitch_blocks + 31) >> 5;
  const std::uint32_t macro = (y >> 5) * tiles_across + (x >> 5);
  return macro << (kBppLog2 + 10) | (y & 0xC) << (kBppLog2 + 6) | (y & 0x10) << (kBppLog2 + 3) |
         ((x & 6) | ((y & 2) << 2)) << (kBppLog2 + 3) | (((x >> 3) + ((y >> 2) & 2)) & 3) << (kBppLog2 + 2) |
         (x & 1) << (kBppLog2 + 1) | (y & 1) << kBppLog2;
}

PixelBlock DecodeDxt5(const Block& xenos_block) {
  const Block b = SwapWords(xenos_block);
  const std::array<int, 8> alphas = AlphaPalette(b[0], b[1]);
  std::uint64_t alpha_bits = 0;
  for (int i = 0; i < 6; ++i) alpha_bits |= static_cast<std::uint64_t>(b[2 + i]) << (8 * i);
  const auto c0 = static_cast<std::uint16_t>(b[8] | b[9] << 8);
  const auto c1 = static_cast<std::uint16_t>(b[10] | b[11] << 8);
  const std::uint32_t colour_bits =
      static_cast<std::uint32_t>(b[12]) | b[13] << 8 | b[14] << 16 | static_cast<std::uint32_t>(b[15]) << 24;

  std::array<Rgbf, 4> colours;
  // The packed 16-bit values are compared, not brightness. When c0 is not larger, entry 2 is the
  // midpoint and entry 3 is black.
  if (c0 > c1) {
    colours = FourColours(c0, c1);
  } else {
    const Rgbf e0 = From565(c0);
    const Rgbf e1 = From565(c1);
    colours = {e0, e1, Rgbf{}, Rgbf{0, 0, 0}};
    for (int ch = 0; ch < 3; ++ch) colours[2][ch] = std::floor((e0[ch] + e1[ch]) / 2.0f);
  }

  PixelBlock out{};
  for (int i = 0; i < 16; ++i) {
    const Rgbf& c = colours[(colour_bits >> (2 * i)) & 3];
    out[i] = {static_cast<std::uint8_t>(c[0]), static_cast<std::uint8_t>(c[1]), static_cast<std::uint8_t>(c[2]),
              static_cast<std::uint8_t>(alphas[(alpha_bits >> (3 * i)) & 7])};
  }
  return out;
}

Block EncodeDxt5(const PixelBlock& pixels) {
  int amax = 0, amin = 255;
  for (const auto& p : pixels) {
    amax = std::max<int>(amax, p[3]);
    amin = std::min<int>(amin, p[3]);
  }
  // Always the 8-value form; with both ends equal every entry is that alpha.
  const std::array<int, 8> palette = {amax, amin, (6 * amax + amin) / 7, (5 * amax + 2 * amin) / 7,
                                      (4 * amax + 3 * amin) / 7, (3 * amax + 4 * amin) / 7,
                                      (2 * amax + 5 * amin) / 7, (amax + 6 * amin) / 7};
  std::uint64_t alpha_bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    for (int k = 1; k < 8; ++k) {
      // Ties keep the lower index. With equal ends all 16 pixels stay at 0, which DecodeDxt5
      // needs: it then takes the other alpha form, whose entries 6 and 7 are 0 and 255.
      if (std::abs(pixels[i][3] - palette[k]) < std::abs(pixels[i][3] - palette[best])) best = k;
    }
    alpha_bits |= static_cast<std::uint64_t>(best) << (3 * i);
  }

  std::array<Rgbf, 16> points;
  int n = 0;
  for (const auto& p : pixels) {
    if (p[3] >= kColourAlphaMin) points[n++] = {float(p[0]), float(p[1]), float(p[2])};
  }
  // With every pixel below the alpha limit, all 16 are used, so n is never 0 in the division
  // below.
  if (n == 0) {
    for (const auto& p : pixels) points[n++] = {float(p[0]), float(p[1]), float(p[2])};
  }
  Rgbf mean{0, 0, 0};
  for (int i = 0; i < n; ++i) {
    for (int ch = 0; ch < 3; ++ch) mean[ch] += points[i][ch] / static_cast<float>(n);
  }
  float cov[3][3] = {};
  for (int i = 0; i < n; ++i) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) cov[r][c] += (points[i][r] - mean[r]) * (points[i][c] - mean[c]);
    }
  }
  Rgbf axis{1, 1, 1};
  // Repeated multiplication by the covariance turns the axis towards the direction of greatest
  // colour spread. A block of one colour gives a zero vector; the break then avoids dividing by
  // its length.
  for (int it = 0; it < kPowerIterations; ++it) {
    Rgbf next{};
    for (int r = 0; r < 3; ++r) next[r] = cov[r][0] * axis[0] + cov[r][1] * axis[1] + cov[r][2] * axis[2];
    const float len = std::sqrt(next[0] * next[0] + next[1] * next[1] + next[2] * next[2]);
    if (len < 1e-6f) break;
    for (int r = 0; r < 3; ++r) axis[r] = next[r] / len;
  }
  float tmin = 1e9f, tmax = -1e9f;
  for (int i = 0; i < n; ++i) {
    float t = 0;
    for (int ch = 0; ch < 3; ++ch) t += (points[i][ch] - mean[ch]) * axis[ch];
    tmin = std::min(tmin, t);
    tmax = std::max(tmax, t);
  }
  const std::uint16_t qa = To565(mean[0] + tmax * axis[0], mean[1] + tmax * axis[1], mean[2] + tmax * axis[2]);
  const std::uint16_t qb = To565(mean[0] + tmin * axis[0], mean[1] + tmin * axis[1], mean[2] + tmin * axis[2]);
  // The larger packed value goes first to select four-colour mode in the decoder; equal values are
  // moved apart by one, downwards at 0xFFFF, where adding would wrap to 0.
  std::uint16_t c0 = std::max(qa, qb);
  std::uint16_t c1 = std::min(qa, qb);
  if (c0 == c1) {
    if (c0 == 0xFFFF) {
      c1 = 0xFFFE;
    } else {
      ++c0;
    }
  }
  const std::array<Rgbf, 4> colours = FourColours(c0, c1);
  std::uint32_t colour_bits = 0;
  for (int i = 0; i < 16; ++i) {
    int best = 0;
    float best_d = 0;
    for (int k = 0; k < 4; ++k) {
      float d = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const float diff = static_cast<float>(pixels[i][ch]) - colours[k][ch];
        d += diff * diff;
      }
      if (k == 0 || d < best_d) {
        best = k;
        best_d = d;
      }
    }
    colour_bits |= static_cast<std::uint32_t>(best) << (2 * i);
  }

  Block logical{};
  logical[0] = static_cast<std::uint8_t>(amax);
  logical[1] = static_cast<std::uint8_t>(amin);
  for (int i = 0; i < 6; ++i) logical[2 + i] = static_cast<std::uint8_t>(alpha_bits >> (8 * i));
  logical[8] = static_cast<std::uint8_t>(c0);
  logical[9] = static_cast<std::uint8_t>(c0 >> 8);
  logical[10] = static_cast<std::uint8_t>(c1);
  logical[11] = static_cast<std::uint8_t>(c1 >> 8);
  for (int i = 0; i < 4; ++i) logical[12 + i] = static_cast<std::uint8_t>(colour_bits >> (8 * i));
  return SwapWords(logical);
}

}  // namespace tolva::prompts
