/*
 * Checks the texture codec in both directions and the tiled order in which blocks lie in memory. A
 * stored block is a DXT5 block with the two bytes of each 16-bit word swapped; Stored builds one
 * from plain fields and Fields takes one apart, both without the codec, so decoder and encoder are
 * each tested against an independent view of the layout. The last test joins all parts: encode,
 * place at the tiled offset, read back, decode.
 */
#include "prompts/dxt5.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace tolva::prompts {
namespace {

// Builds a stored block from logical fields.
Block Stored(std::uint8_t a0, std::uint8_t a1, std::uint64_t alpha_bits, std::uint16_t c0, std::uint16_t c1,
             std::uint32_t colour_bits) {
  std::array<std::uint8_t, 16> l{};
  l[0] = a0;
  l[1] = a1;
  // The 48 alpha bits go in low byte first; pixel i has its 3-bit index at bit 3 x i, and its
  // 2-bit colour index at bit 2 x i of the colour field.
  for (int i = 0; i < 6; ++i) l[2 + i] = static_cast<std::uint8_t>(alpha_bits >> (8 * i));
  l[8] = c0 & 0xFF;
  l[9] = c0 >> 8;
  l[10] = c1 & 0xFF;
  l[11] = c1 >> 8;
  for (int i = 0; i < 4; ++i) l[12 + i] = static_cast<std::uint8_t>(colour_bits >> (8 * i));
  Block s{};
  // Swaps the bytes of each word, which turns the logical order into the stored one.
  for (int k = 0; k < 8; ++k) {
    s[2 * k] = l[2 * k + 1];
    s[2 * k + 1] = l[2 * k];
  }
  return s;
}

// The fields of a block in logical order, after the byte swap is undone.
struct Logical {
  int a0, a1;
  std::uint64_t alpha_bits;
  std::uint16_t c0, c1;
  std::uint32_t colour_bits;
};

// The reverse of Stored.
Logical Fields(const Block& s) {
  Logical f{};
  f.a0 = s[1];
  f.a1 = s[0];
  for (int i = 0; i < 6; ++i) {
    // Flipping the lowest bit of the index undoes the swap: logical byte 2 is stored at 3, and
    // byte 3 at 2.
    const std::uint8_t byte = s[(2 + i) ^ 1];
    f.alpha_bits |= static_cast<std::uint64_t>(byte) << (8 * i);
  }
  f.c0 = static_cast<std::uint16_t>(s[8] << 8 | s[9]);
  f.c1 = static_cast<std::uint16_t>(s[10] << 8 | s[11]);
  f.colour_bits = static_cast<std::uint32_t>(s[13]) | s[12] << 8 | s[15] << 16 | static_cast<std::uint32_t>(s[14]) << 24;
  return f;
}

PixelBlock Uniform(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  PixelBlock p;
  p.fill({r, g, b, a});
  return p;
}

// Coordinates and pitch count blocks, the result counts bytes. A tile of 32 x 32 blocks takes
// 16384 bytes, so row 32 starts after two tiles at pitch 64 (32768) and after four at pitch 128
// (65536).
TEST(TiledBlockOffset, FollowsTheXenosTiling) {
  struct Case {
    std::uint32_t x, y, pitch, want;
  };
  const Case cases[] = {
      {0, 0, 64, 0},       {1, 0, 64, 32},      {0, 1, 64, 16},     {2, 0, 64, 256},
      {8, 0, 64, 64},      {0, 2, 64, 1024},    {0, 4, 64, 4096},   {0, 8, 64, 8320},
      {0, 16, 64, 2048},   {32, 0, 64, 16384},  {0, 32, 64, 32768}, {0, 32, 128, 65536},
      {7, 7, 32, 5936},    {63, 63, 64, 65392},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TiledBlockOffset(c.x, c.y, c.pitch), c.want) << c.x << "," << c.y << " pitch " << c.pitch;
  }
}

TEST(TiledBlockOffset, WholeTilesArePermutationsAndSmallTexturesStayInOneTile) {
  std::set<std::uint32_t> seen;
  for (std::uint32_t y = 0; y < 64; ++y) {
    for (std::uint32_t x = 0; x < 64; ++x) {
      const std::uint32_t o = TiledBlockOffset(x, y, 64);
      EXPECT_EQ(o % 16, 0u);
      seen.insert(o);
    }
  }
  // 4096 different multiples of 16 between 0 and 65520 fill every slot exactly once, so no two
  // blocks overlap and no hole remains.
  ASSERT_EQ(seen.size(), 4096u);
  EXPECT_EQ(*seen.begin(), 0u);
  EXPECT_EQ(*seen.rbegin(), 65536u - 16);

  std::set<std::uint32_t> small;
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) small.insert(TiledBlockOffset(x, y, 8));
  }
  EXPECT_EQ(small.size(), 64u);
  // The 64 blocks hold only 1024 bytes but are spread through the tile, so a small texture still
  // needs the full 16 KiB.
  EXPECT_LT(*small.rbegin(), 16384u);
}

TEST(DecodeDxt5, ReadsSwappedWordsAndBothPaletteModes) {
  // Stored bytes 0 and 1 are 0x10 and 0x80: alpha0 0x80 > alpha1 0x10.
  Block b = Stored(0x80, 0x10, 0, 0xF800, 0x001F, 0);
  EXPECT_EQ(b[0], 0x10);
  EXPECT_EQ(b[1], 0x80);
  EXPECT_EQ(b[8], 0xF8);
  PixelBlock p = DecodeDxt5(b);
  EXPECT_EQ(p[0], (std::array<std::uint8_t, 4>{255, 0, 0, 0x80}));

  // 8-value alpha: index 2 is (6 x 128 + 16) / 7 = 112; 4 colours: index 2 is
  // floor((2 x 255 + 0) / 3) = 170 red and 85 blue.
  p = DecodeDxt5(Stored(128, 16, 2ull << 3, 0xF800, 0x001F, 2u << 2));
  EXPECT_EQ(p[1], (std::array<std::uint8_t, 4>{170, 0, 85, 112}));

  // c0 <= c1: index 3 is black with its alpha, index 2 the floored mean.
  // 6-value alpha: index 6 is 0, index 7 is 255.
  p = DecodeDxt5(Stored(50, 200, 6ull | 7ull << 3 | 2ull << 6, 0x0010, 0x8000, 3u | 2u << 2 | 3u << 4));
  EXPECT_EQ(p[0], (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(p[1], (std::array<std::uint8_t, 4>{65, 0, 65, 255}));  // (131 + 0) / 2, (0 + 131) / 2
  EXPECT_EQ(p[2], (std::array<std::uint8_t, 4>{0, 0, 0, 80}));     // (4 x 50 + 200) / 5
}

// The exact values are 32.9, 129.5 and 131.6; rounding would give 33, 130 and 132.
TEST(DecodeDxt5, ExpandsColoursByTruncatingDivision) {
  // 5-bit 4 -> 32, 6-bit 32 -> 129, 5-bit 16 -> 131.
  const PixelBlock p = DecodeDxt5(Stored(255, 255, 0, 4 << 11 | 32 << 5 | 16, 0, 0));
  EXPECT_EQ(p[5], (std::array<std::uint8_t, 4>{32, 129, 131, 255}));
}

// Even a block of one colour needs c0 > c1 to stay in the four-colour mode. White has no value
// above it, so c1 steps down and the pixels use index 0; elsewhere c0 is c1 + 1 and they use index
// 1, which repeated gives 0x55555555.
TEST(EncodeDxt5, UniformBlocks) {
  Logical f = Fields(EncodeDxt5(Uniform(255, 255, 255, 255)));
  EXPECT_EQ(f.c0, 0xFFFF);
  EXPECT_EQ(f.c1, 0xFFFE);
  EXPECT_EQ(f.colour_bits, 0u);
  EXPECT_EQ(f.a0, 255);
  EXPECT_EQ(f.a1, 255);
  EXPECT_EQ(f.alpha_bits, 0u);

  struct Case {
    std::uint8_t r, g, b, a;
    std::uint16_t want_c1;
  };
  // The encoder rounds to the nearest step: 200 x 31 / 255 = 24.3 gives 24, and 100 x 63 / 255 =
  // 24.7 gives 25. In the last case c1 + 1 carries from blue into green, and c1 must still be the
  // nearer entry.
  for (const Case& c : {Case{0, 0, 0, 255, 0x0000}, {200, 100, 50, 40, 24 << 11 | 25 << 5 | 6},
                        {246, 248, 252, 0, 30 << 11 | 61 << 5 | 31}}) {
    f = Fields(EncodeDxt5(Uniform(c.r, c.g, c.b, c.a)));
    EXPECT_EQ(f.c1, c.want_c1) << int(c.r);
    EXPECT_EQ(f.c0, c.want_c1 + 1) << int(c.r);
    // Every pixel takes the nearest entry, which is c1 itself, so the block
    // decodes to the quantised colour.
    EXPECT_EQ(f.colour_bits, 0x55555555u) << int(c.r);
    EXPECT_EQ(f.a0, c.a);
    EXPECT_EQ(f.a1, c.a);
    EXPECT_EQ(f.alpha_bits, 0u);
  }
}

TEST(EncodeDxt5, FaintPixelsDoNotMoveTheEndpointsButGetIndices) {
  PixelBlock p = Uniform(255, 0, 0, 255);
  p[3] = {0, 0, 255, 8};  // nearly transparent blue
  Logical f = Fields(EncodeDxt5(p));
  EXPECT_EQ(f.c1, 0xF800);
  EXPECT_EQ(f.c0, 0xF801);
  // The blue pixel still takes its nearest entry: c0's 8 blue is nearer than 0.
  EXPECT_EQ((f.colour_bits >> 6) & 3, 0u);
  EXPECT_EQ(f.a0, 255);
  EXPECT_EQ(f.a1, 8);
  EXPECT_EQ((f.alpha_bits >> 9) & 7, 1u);

  // All faint: the endpoints fit every pixel.
  PixelBlock faint = Uniform(0, 0, 0, 0);
  // Black and white halves, so ignoring the faint pixels here would leave nothing to fit.
  for (int i = 8; i < 16; ++i) faint[i] = {255, 255, 255, 3};
  f = Fields(EncodeDxt5(faint));
  EXPECT_EQ(f.c0, 0xFFFF);
  EXPECT_EQ(f.c1, 0x0000);
}

TEST(EncodeDxt5, DecodesToItsOwnPalettes) {
  PixelBlock p;
  for (int i = 0; i < 16; ++i) {
    p[i] = {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i * 9),
            static_cast<std::uint8_t>((i * 37) & 0xFF), static_cast<std::uint8_t>(i * 17)};
  }
  const Block b = EncodeDxt5(p);
  const Logical f = Fields(b);
  // The four-colour mode has to hold, or the palette read below would contain the black entry.
  ASSERT_GT(f.c0, f.c1);
  EXPECT_EQ(f.a0, 255);
  EXPECT_EQ(f.a1, 0);
  const PixelBlock back = DecodeDxt5(b);
  const PixelBlock colours = DecodeDxt5(Stored(255, 0, 0, f.c0, f.c1, 0xE4));  // indices 0, 1, 2, 3
  std::set<std::array<std::uint8_t, 3>> palette;
  for (int k = 0; k < 4; ++k) palette.insert({colours[k][0], colours[k][1], colours[k][2]});
  std::set<int> alphas;
  // The eight alpha levels between 255 and 0, divided with truncation: index 2 is 218 and index 7
  // is 36.
  for (int k = 0; k < 8; ++k) alphas.insert(k == 0 ? 255 : k == 1 ? 0 : (255 * (8 - k)) / 7);
  for (int i = 0; i < 16; ++i) {
    EXPECT_TRUE(palette.contains({back[i][0], back[i][1], back[i][2]})) << i;
    EXPECT_TRUE(alphas.contains(back[i][3])) << i;
    // Levels lie about 36.4 apart, so the nearest is at most 18.2 away, and truncation adds up to
    // 1.
    EXPECT_LE(std::abs(back[i][3] - p[i][3]), 19) << i;
  }
}

TEST(Dxt5, TiledTextureRoundTrip) {
  // A 32 x 32 texture of half-transparent blocks, written tiled into its
  // 16 KiB tile and read back block by block.
  constexpr std::uint32_t kBlocks = 8;
  std::vector<std::uint8_t> memory(16384, 0xEE);
  std::vector<PixelBlock> source;
  for (std::uint32_t y = 0; y < kBlocks; ++y) {
    for (std::uint32_t x = 0; x < kBlocks; ++x) {
      PixelBlock p;
      for (int i = 0; i < 16; ++i) {
        // The two left columns are opaque and coloured by x, the two right ones clear and coloured
        // by y, so a misplaced block shows up in the comparison.
        const bool on = (i % 4) < 2;
        p[i] = on ? std::array<std::uint8_t, 4>{255, static_cast<std::uint8_t>(x * 32), 0, 255}
                  : std::array<std::uint8_t, 4>{0, 0, static_cast<std::uint8_t>(y * 32), 0};
      }
      source.push_back(p);
      const Block b = EncodeDxt5(p);
      std::copy(b.begin(), b.end(), memory.begin() + TiledBlockOffset(x, y, kBlocks));
    }
  }
  for (std::uint32_t y = 0; y < kBlocks; ++y) {
    for (std::uint32_t x = 0; x < kBlocks; ++x) {
      Block b;
      const std::uint32_t at = TiledBlockOffset(x, y, kBlocks);
      std::copy(memory.begin() + at, memory.begin() + at + 16, b.begin());
      const PixelBlock got = DecodeDxt5(b);
      const PixelBlock& want = source[y * kBlocks + x];
      for (int i = 0; i < 16; ++i) {
        // Alpha has to come back exactly, because 0 and 255 are both endpoints of the block.
        EXPECT_EQ(got[i][3], want[i][3]) << x << "," << y << " pixel " << i;
        // The colour of transparent pixels is free.
        if (want[i][3] == 0) continue;
        // 8 is about one step of a 5-bit channel.
        for (int ch = 0; ch < 3; ++ch) EXPECT_LE(std::abs(got[i][ch] - want[i][ch]), 8) << x << "," << y;
      }
    }
  }
  // Block (7, 7) of this texture lies at 5936 inside the tile.
  EXPECT_EQ(TiledBlockOffset(7, 7, kBlocks), 5936u);
}

}  // namespace
}  // namespace tolva::prompts
