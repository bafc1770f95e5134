/*
 * Checks the canvas from single blends up to filled shapes, and the distance functions and colour
 * functions that fills are made of. A shape gives a negative value inside and a positive one
 * outside; Fill turns it into coverage by sampling each pixel on a 4 x 4 grid, then blends the
 * colour with that coverage. Many expected values are therefore multiples of 1/16. ToRgba8 is the
 * last step, from float channels to bytes.
 */
#include "prompts/canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace tolva::prompts {
namespace {

constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};

TEST(Canvas, StartsTransparentAndRejectsNegativeSizes) {
  Canvas c(3, 2);
  EXPECT_EQ(c.width(), 3);
  EXPECT_EQ(c.height(), 2);
  // 3 x 2 pixels of four bytes make 24. A size of zero is allowed and gives no bytes; only a
  // negative one throws.
  EXPECT_EQ(c.ToRgba8(), std::vector<std::uint8_t>(24, 0));
  EXPECT_TRUE(Canvas(0, 5).ToRgba8().empty());
  EXPECT_THROW(Canvas(-1, 4), std::length_error);
}

TEST(CanvasBlend, CompositesSourceOverWithStraightAlpha) {
  struct Case {
    const char* name;
    std::vector<std::pair<Rgb, float>> blends;
    Canvas::Pixel want;
  };
  const Case cases[] = {
      {"alpha above one replaces", {{kBlue, 0.5f}, {kRed, 2.0f}}, {255, 0, 0, 1}},
      {"onto transparent keeps the colour", {{kRed, 0.3f}}, {255, 0, 0, 0.3f}},
      {"two halves of one colour", {{kRed, 0.5f}, {kRed, 0.5f}}, {255, 0, 0, 0.75f}},
      {"half over opaque mixes", {{kBlue, 1.0f}, {kRed, 0.5f}}, {127.5f, 0, 127.5f, 1}},
      {"zero alpha does nothing", {{kRed, 0.0f}, {kBlue, -1.0f}}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Canvas canvas(1, 1);
    // The order matters, since each blend lies over the ones before it.
    for (const auto& [color, alpha] : c.blends) canvas.Blend(0, 0, color, alpha);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(canvas.at(0, 0)[i], c.want[i], 1e-4) << c.name << " channel " << i;
  }
}

TEST(CanvasBlend, IgnoresPixelsOutside) {
  Canvas canvas(2, 2);
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) canvas.Blend(x, y, kRed, 1.0f);
  EXPECT_EQ(canvas.ToRgba8(), std::vector<std::uint8_t>(16, 0));
}

TEST(CanvasFill, CoversInSixteenthsAndColoursAtPixelCentres) {
  // A square from 1.25 to 2.75: three of the four sample columns and rows of
  // pixels 1 and 2 lie inside, so each of those four pixels gets 9/16.
  Canvas canvas(4, 4);
  int colour_calls = 0;
  canvas.Fill(RoundedRect(2.0f, 2.0f, 0.75f, 0.75f, 0.0f), ColorFn([&](float x, float y) {
                ++colour_calls;
                return Rgb{x * 10, y * 10, 0};
              }));
  // The colour is asked for once per covered pixel, not once per sample and not for pixels the
  // shape misses.
  EXPECT_EQ(colour_calls, 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const float want = (x == 1 || x == 2) && (y == 1 || y == 2) ? 0.5625f : 0.0f;
      EXPECT_FLOAT_EQ(canvas.at(x, y)[3], want) << x << "," << y;
    }
  }
  // Pixel (2, 1) has its centre at (2.5, 1.5), hence 25 and 15.
  EXPECT_FLOAT_EQ(canvas.at(2, 1)[0], 25.0f);
  EXPECT_FLOAT_EQ(canvas.at(2, 1)[1], 15.0f);

  Canvas whole(3, 3);
  whole.Fill(Circle(1.5f, 1.5f, 10.0f), VerticalGradient(Rgb{0, 0, 0}, Rgb{30, 30, 30}, 0.0f, 3.0f));
  EXPECT_FLOAT_EQ(whole.at(1, 1)[3], 1.0f);
  EXPECT_FLOAT_EQ(whole.at(0, 2)[0], 25.0f);  // the gradient at y = 2.5
}

// The samples lie at 1/8, 3/8, 5/8 and 7/8 of the pixel. A value of exactly 0 does not count as
// inside, so two shapes that share an edge do not both claim the samples on it.
TEST(CanvasFill, SamplesOnTheEdgeAreOutside) {
  // Edges at exactly 0.375 and 0.625 of the pixel: the samples there are 0.
  Canvas canvas(1, 1);
  canvas.Fill([](float x, float) { return std::abs(x - 0.5f) - 0.125f; }, kRed);
  EXPECT_FLOAT_EQ(canvas.at(0, 0)[3], 0.0f);
  // Now the band runs from 0.3 to 0.7 and holds the two middle sample columns: 8/16.
  canvas.Fill([](float x, float) { return std::abs(x - 0.5f) - 0.2f; }, kRed);
  EXPECT_FLOAT_EQ(canvas.at(0, 0)[3], 0.5f);
}

TEST(CanvasFill, UnsetCallablesThrow) {
  Canvas canvas(1, 1);
  EXPECT_THROW(canvas.Fill(Sdf{}, kRed), std::bad_function_call);
  // The circle must cover part of the pixel, or the empty colour function would not be called at
  // all.
  EXPECT_THROW(canvas.Fill(Circle(0, 0, 1), ColorFn{}), std::bad_function_call);
  Canvas::Pixel p = canvas.at(0, 0);
  EXPECT_EQ(p[3], 0.0f);
}

// Alpha 0.5 is 127.5 and becomes 128, as does a channel of 127.5; -3 and 300 end at 0 and 255. The
// third pixel is never touched and stays 0.
TEST(CanvasToRgba8, RoundsHalvesUpAndClamps) {
  Canvas canvas(3, 1);
  canvas.Blend(0, 0, Rgb{127.5f, -3.0f, 300.0f}, 0.5f);
  canvas.Blend(1, 0, Rgb{0.49f, 254.5f, 255.0f}, 1.0f);
  const std::vector<std::uint8_t> want = {128, 0, 255, 128, 0, 255, 255, 255, 0, 0, 0, 0};
  EXPECT_EQ(canvas.ToRgba8(), want);
}

// The rounded corner is measured from the centre of its arc at (3, 1): sqrt(2) to the point (4,
// 2), less the radius 1. Past the segment's end the distance from (10, 0) to (13, 4) is 5, less 1.
// Inset adds its amount to the distance, and Shell takes the absolute distance less half its
// thickness.
TEST(Shapes, ValuesAtKnownPoints) {
  struct Case {
    const char* name;
    Sdf shape;
    float x, y, want;
  };
  const Case cases[] = {
      {"circle centre", Circle(5, 5, 2), 5, 5, -2},
      {"circle outside", Circle(5, 5, 2), 8, 5, 1},
      {"ring on its circle", Ring(0, 0, 4, 1), 4, 0, -1},
      {"ring centre", Ring(0, 0, 4, 1), 0, 0, 3},
      {"rect inside", RoundedRect(0, 0, 4, 2, 0), 0, 0, -2},
      {"rect beside", RoundedRect(0, 0, 4, 2, 0), 6, 0, 2},
      {"rounded corner", RoundedRect(0, 0, 4, 2, 1), 4, 2, std::sqrt(2.0f) - 1},
      {"segment middle", Segment(0, 0, 10, 0, 1), 5, 3, 2},
      {"segment past its end", Segment(0, 0, 10, 0, 1), 13, 4, 4},
      {"segment of one point", Segment(2, 2, 2, 2, 1.5f), 2, 5, 1.5f},
      {"union takes the nearest", Union({Circle(0, 0, 1), Circle(10, 0, 1)}), 8, 0, 1},
      {"union of nothing", Union({}), 0, 0, 1e9f},
      {"inset shrinks", Inset(Circle(0, 0, 3), 1), 0, 0, -2},
      {"inset grows", Inset(Circle(0, 0, 3), -1), 3.5f, 0, -0.5f},
      {"shell on the edge", Shell(Circle(0, 0, 3), 0.5f), 3, 0, -0.5f},
      {"shell inside", Shell(Circle(0, 0, 3), 0.5f), 0, 0, 2.5f},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.shape(c.x, c.y), c.want, 1e-5) << c.name;
}

TEST(Shapes, CompositesOwnTheirParts) {
  // The parts go out of scope before the shape is called, so each composite has to hold copies. At
  // (1.5, 0) the circle gives -0.5, the inset 0 and the shell -0.25.
  Sdf shape;
  {
    Sdf inner = Circle(0, 0, 2);
    std::vector<Sdf> parts{inner, Circle(9, 9, 1)};
    shape = Shell(Inset(Union(parts), 0.5f), 0.25f);
  }
  EXPECT_NEAR(shape(1.5f, 0), -0.25f, 1e-5);
  Canvas canvas(4, 4);
  // An empty union is far away everywhere, so it covers no sample.
  canvas.Fill(Union({}), kRed);
  EXPECT_EQ(canvas.ToRgba8(), std::vector<std::uint8_t>(64, 0));
}

// Rows outside the range take the nearer end colour, and x plays no part. With both ends at 10
// there is no range to divide by: row 10 still has the top colour and anything below it the bottom
// one.
TEST(VerticalGradient, BlendsBetweenRowsAndStepsWhenFlat) {
  const ColorFn g = VerticalGradient(Rgb{0, 100, 200}, Rgb{100, 100, 0}, 10, 20);
  EXPECT_FLOAT_EQ(g(99, 5).r, 0);
  EXPECT_FLOAT_EQ(g(0, 15).r, 50);
  EXPECT_FLOAT_EQ(g(0, 15).b, 100);
  EXPECT_FLOAT_EQ(g(0, 25).r, 100);
  const ColorFn step = VerticalGradient(Rgb{0, 0, 0}, Rgb{90, 90, 90}, 10, 10);
  EXPECT_FLOAT_EQ(step(0, 10).r, 0);
  EXPECT_FLOAT_EQ(step(0, 10.001f).r, 90);
}

TEST(Noise, HashAndLatticeValues) {
  EXPECT_FLOAT_EQ(Hash01(0, 0, 0), 0.0f);
  EXPECT_FLOAT_EQ(Hash01(1, 0, 0), 29142.0f / 65535.0f);
  for (int ix : {-3, 0, 2, 7}) {
    for (int iy : {-1, 0, 5}) {
      const float h = Hash01(ix, iy, 11);
      EXPECT_GE(h, 0.0f);
      EXPECT_LE(h, 1.0f);
      // On a lattice point the noise is the hash alone, stretched from 0..1 to -1..1. Negative
      // indices are included because rounding towards zero would pick the wrong cell there.
      EXPECT_NEAR(ValueNoise(ix * 2.6f, iy * 2.6f, 11, 2.6f), 2 * h - 1, 1e-5) << ix << "," << iy;
    }
  }
  const float v = ValueNoise(3.3f, 1.7f, 18, 1.2f);
  EXPECT_GE(v, -1.0f);
  EXPECT_LE(v, 1.0f);
}

}  // namespace
}  // namespace tolva::prompts
