#pragma once
// The glyph rasteriser's core: floating-point RGBA canvases filled with
// supersampled signed-distance shapes, and the noise the glyph art uses for
// surface texture. Pure computation, no state.
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace tolva::prompts {

// Colour in display units 0 to 255; clamped only by Canvas::ToRgba8.
struct Rgb {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
};

// Signed distance in canvas pixels from (x, y) to a shape's edge: negative inside.
using Sdf = std::function<float(float x, float y)>;
using ColorFn = std::function<Rgb(float x, float y)>;

class Canvas {
 public:
  // Straight colour (0 to 255) and opacity (0 to 1) of one pixel.
  using Pixel = std::array<float, 4>;

  // Transparent black; a negative size throws std::length_error.
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const Pixel& at(int x, int y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

  // Source-over with straight alpha; pixels outside and alpha <= 0 are ignored.
  void Blend(int x, int y, const Rgb& color, float alpha);
  // Paints the shape with 4 x 4 samples per pixel over the whole canvas.
  void Fill(const Sdf& shape, const ColorFn& color);
  void Fill(const Sdf& shape, const Rgb& color);
  // R, G, B, A bytes per pixel, top row first, straight alpha.
  std::vector<std::uint8_t> ToRgba8() const;

 private:
  int width_;
  int height_;
  std::vector<Pixel> pixels_;
};

Sdf RoundedRect(float cx, float cy, float half_w, float half_h, float radius);
Sdf Circle(float cx, float cy, float radius);
// A band 2 x half_thickness wide centred on the circle.
Sdf Ring(float cx, float cy, float radius, float half_thickness);
// A capsule with rounded ends.
Sdf Segment(float x1, float y1, float x2, float y2, float half_thickness);
Sdf Union(std::vector<Sdf> shapes);
// A positive `by` shrinks the shape, a negative one grows it.
Sdf Inset(Sdf shape, float by);
// An outline band 2 x half_thickness wide on the shape's edge.
Sdf Shell(Sdf shape, float half_thickness);

ColorFn VerticalGradient(Rgb top, Rgb bottom, float y0, float y1);

// A hash of a lattice point to [0, 1].
float Hash01(int ix, int iy, std::uint32_t seed);
// Smooth noise in [-1, 1] on a lattice `scale` pixels apart.
float ValueNoise(float x, float y, std::uint32_t seed, float scale);

}  // namespace tolva::prompts
