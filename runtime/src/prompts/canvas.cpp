/*
 * Draws shapes given as signed-distance functions onto a float canvas. The shape builders return
 * closures that can be nested, and Fill samples the result at 16 points per pixel and passes the
 * covered share to Blend as opacity. Colour and opacity stay unrounded through all the layers
 * until ToRgba8 makes bytes. The noise functions depend only on their arguments, so the same seed
 * gives the same texture.
 */
#include "prompts/canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tolva::prompts {
namespace {

// The centres of four equal strips of a pixel, used for both axes.
constexpr float kSampleOffsets[4] = {0.125f, 0.375f, 0.625f, 0.875f};
constexpr float kSampleWeight = 0.0625f;  // one of 16 samples

// Rounds before clamping: 254.6 becomes 255, 300 becomes 255 and -3 becomes 0.
std::uint8_t ToByte(float value) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

Canvas::Canvas(int width, int height) : width_(width), height_(height) {
  // Checked before the casts below, which would turn -1 into a huge size. Zero is allowed and
  // gives an empty canvas.
  if (width < 0 || height < 0) throw std::length_error("canvas size is negative");
  pixels_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Pixel{0, 0, 0, 0});
}

void Canvas::Blend(int x, int y, const Rgb& color, float alpha) {
  if (x < 0 || y < 0 || alpha <= 0.0f || x >= width_ || y >= height_) return;
  const float a = std::min(1.0f, alpha);
  Pixel& p = pixels_[static_cast<std::size_t>(y) * width_ + x];
  const float d = p[3];
  const float out = a + d * (1.0f - a);
  if (out <= 0.0f) return;
  const float keep = d * (1.0f - a);
  // Stored colour is not multiplied by opacity, so the weighted sum is divided by the new opacity.
  // Painting 200 at 0.5 over 100 at 0.5 gives opacity 0.75 and colour (100 + 25) / 0.75, about
  // 167.
  p[0] = (color.r * a + p[0] * keep) / out;
  p[1] = (color.g * a + p[1] * keep) / out;
  p[2] = (color.b * a + p[2] * keep) / out;
  p[3] = out;
}

void Canvas::Fill(const Sdf& shape, const ColorFn& color) {
  // Tested up front so that an empty function throws even when the canvas has no pixels or the
  // shape covers none.
  if (!shape || !color) throw std::bad_function_call();
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x) {
      int count = 0;
      for (float oy : kSampleOffsets) {
        for (float ox : kSampleOffsets) {
          // A sample exactly on the edge counts as outside.
          if (shape(static_cast<float>(x) + ox, static_cast<float>(y) + oy) < 0.0f) ++count;
        }
      }
      if (count == 0) continue;
      // The colour is asked for once, at the pixel's centre; only coverage is supersampled. With 8
      // of 16 samples inside, opacity is 0.5.
      Blend(x, y, color(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f),
            static_cast<float>(count) * kSampleWeight);
    }
  }
}

void Canvas::Fill(const Sdf& shape, const Rgb& color) {
  Fill(shape, ColorFn([color](float, float) { return color; }));
}

std::vector<std::uint8_t> Canvas::ToRgba8() const {
  std::vector<std::uint8_t> out;
  out.reserve(pixels_.size() * 4);
  for (const Pixel& p : pixels_) {
    out.push_back(ToByte(p[0]));
    out.push_back(ToByte(p[1]));
    out.push_back(ToByte(p[2]));
    // Only opacity needs scaling, as colour is already 0 to 255: 0.5 becomes 128.
    out.push_back(ToByte(255.0f * p[3]));
  }
  return out;
}

// The first term measures distance outside the inner box and the second depth within it. With half
// sizes 10 and 5 and radius 3, the point 10 to the right of the centre gives 3 + 0 - 3 = 0, on the
// edge. The radius should not exceed the smaller half size.
Sdf RoundedRect(float cx, float cy, float half_w, float half_h, float radius) {
  return [=](float x, float y) {
    const float qx = std::abs(x - cx) - half_w + radius;
    const float qy = std::abs(y - cy) - half_h + radius;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - radius;
  };
}

Sdf Circle(float cx, float cy, float radius) {
  return [=](float x, float y) { return std::hypot(x - cx, y - cy) - radius; };
}

Sdf Ring(float cx, float cy, float radius, float half_thickness) {
  return [=](float x, float y) { return std::abs(std::hypot(x - cx, y - cy) - radius) - half_thickness; };
}

Sdf Segment(float x1, float y1, float x2, float y2, float half_thickness) {
  return [=](float x, float y) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    const float len = dx * dx + dy * dy;
    float t = 0.0f;
    // len is the squared length. Clamping t gives the round ends: from (0, 0) to (10, 0), the
    // point (13, 0) has t = 1 and distance 3. A segment of no length keeps t at 0 and becomes a
    // disc.
    if (len > 0.0f) t = std::clamp(((x - x1) * dx + (y - y1) * dy) / len, 0.0f, 1.0f);
    return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy)) - half_thickness;
  };
}

Sdf Union(std::vector<Sdf> shapes) {
  return [shapes = std::move(shapes)](float x, float y) {
    // With no shapes this value is returned, so an empty union is outside everywhere and paints
    // nothing.
    float value = 1e9f;
    for (const Sdf& s : shapes) value = std::min(value, s(x, y));
    return value;
  };
}

Sdf Inset(Sdf shape, float by) {
  // Adding to the distance moves the zero line inward: a circle of radius 5 with by = 2 has its
  // edge at 3.
  return [shape = std::move(shape), by](float x, float y) { return shape(x, y) + by; };
}

Sdf Shell(Sdf shape, float half_thickness) {
  return [shape = std::move(shape), half_thickness](float x, float y) {
    return std::abs(shape(x, y)) - half_thickness;
  };
}

ColorFn VerticalGradient(Rgb top, Rgb bottom, float y0, float y1) {
  return [=](float, float y) {
    // The lower bound avoids a division by zero when y0 equals y1; the gradient then becomes a
    // sharp step.
    const float t = std::clamp((y - y0) / std::max(y1 - y0, 0.000001f), 0.0f, 1.0f);
    return Rgb{top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
               top.b + (bottom.b - top.b) * t};
  };
}

float Hash01(int ix, int iy, std::uint32_t seed) {
  // Unsigned arithmetic wraps, so negative coordinates and large products are well defined.
  std::uint32_t n = static_cast<std::uint32_t>(ix) * 374761393u + static_cast<std::uint32_t>(iy) * 668265263u +
                    seed * 2147483647u;
  n ^= n >> 13;
  n *= 1274126177u;
  // Folding the two halves gives 0 to 65535, so the division can reach both 0 and 1.
  const std::uint32_t h = (n & 0xFFFFu) ^ (n >> 16);
  return static_cast<float>(h) / 65535.0f;
}

float ValueNoise(float x, float y, std::uint32_t seed, float scale) {
  const float u = x / scale;
  const float v = y / scale;
  // floor, not a cast, keeps cells even below zero: -0.25 falls in cell -1 with fraction 0.75.
  // scale must not be 0.
  const float fu = std::floor(u);
  const float fv = std::floor(v);
  const int ix = static_cast<int>(fu);
  const int iy = static_cast<int>(fv);
  const float fx = u - fu;
  const float fy = v - fv;
  // The smoothstep curve is flat at 0 and 1, so no creases show along the lattice lines; 0.25
  // becomes about 0.156.
  const float sx = fx * fx * (3.0f - 2.0f * fx);
  const float sy = fy * fy * (3.0f - 2.0f * fy);
  const float a = Hash01(ix, iy, seed);
  const float b = Hash01(ix + 1, iy, seed);
  const float c = Hash01(ix, iy + 1, seed);
  const float d = Hash01(ix + 1, iy + 1, seed);
  const float top = a + (b - a) * sx;
  const float bottom = c + (d - c) * sx;
  return 2.0f * (top * (1.0f - sy) + bottom * sy) - 1.0f;
}

}  // namespace tolva::prompts
