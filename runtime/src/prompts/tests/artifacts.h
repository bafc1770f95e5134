#pragma once
// Glyph sheets written as PNG files under build/test-artifacts, for eyes,
// and what every sheet must show besides.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

namespace tolva::prompts::testing {

struct SheetGlyph {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
  std::string name;  // what the glyph stands for, in failures
};

// Every glyph draws something, and no two glyphs of one size are the same
// picture: a key or button the drawing ignores shows up here.
inline void ExpectDrawnAndDistinct(const std::vector<SheetGlyph>& glyphs) {
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const SheetGlyph& g = glyphs[i];
    ASSERT_EQ(g.rgba.size(), static_cast<std::size_t>(g.width) * g.height * 4) << g.name;
    int opaque = 0;
    for (std::size_t a = 3; a < g.rgba.size(); a += 4) opaque += g.rgba[a] > 128;
    EXPECT_GT(opaque, g.width * g.height / 20) << g.name << " draws next to nothing";
    for (std::size_t j = 0; j < i; ++j) {
      if (glyphs[j].width == g.width && glyphs[j].height == g.height) {
        EXPECT_NE(glyphs[j].rgba, g.rgba) << g.name << " is drawn as " << glyphs[j].name;
      }
    }
  }
}

// Glyphs in one row on a mid-grey ground, each magnified `zoom` times.
inline void WriteSheet(const std::string& name, const std::vector<SheetGlyph>& glyphs, int zoom = 4) {
  int width = 2, height = 0;
  for (const SheetGlyph& g : glyphs) {
    width += (g.width + 2) * zoom;
    height = std::max(height, (g.height + 2) * zoom);
  }
  std::vector<std::uint8_t> out(static_cast<std::size_t>(width) * height * 3, 96);
  int left = zoom;
  for (const SheetGlyph& g : glyphs) {
    for (int y = 0; y < g.height * zoom; ++y) {
      for (int x = 0; x < g.width * zoom; ++x) {
        const std::uint8_t* p = &g.rgba[(static_cast<std::size_t>(y / zoom) * g.width + x / zoom) * 4];
        std::uint8_t* o = &out[(static_cast<std::size_t>(y + zoom) * width + left + x) * 3];
        for (int c = 0; c < 3; ++c) o[c] = static_cast<std::uint8_t>((p[c] * p[3] + o[c] * (255 - p[3])) / 255);
      }
    }
    left += (g.width + 2) * zoom;
  }
  const std::filesystem::path dir = TOLVA_TEST_ARTIFACTS;
  std::filesystem::create_directories(dir);
  EXPECT_NE(stbi_write_png((dir / (name + ".png")).c_str(), width, height, 3, out.data(), width * 3), 0) << name;
}

}  // namespace tolva::prompts::testing
