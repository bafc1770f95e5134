#pragma once
// The one process-wide outline font of key legends, and text set in it as an
// alpha mask sized by its cap height.
#include <string>
#include <string_view>
#include <vector>

#include "prompts/canvas.h"

namespace tolva::prompts {

struct Coverage {
  int width = 0;
  int height = 0;
  int cap_top = 0;   // row of the cap line
  int cap_rows = 0;  // rows from the cap line down to the baseline
  std::vector<float> alpha;

  bool empty() const { return width == 0; }
};

// True once a font is loaded; the first success stays for the whole run and
// later calls return true without looking at their path.
bool LoadLegendFont(const std::string& path);
bool HasLegendFont();
// Empty when there is no font, no text, no visible glyph or no height.
Coverage TextCoverage(std::string_view text, float cap_height);
// (x, y) is the canvas position of the coverage's top-left pixel.
void DrawCoverage(Canvas& canvas, const Coverage& coverage, int x, int y, const ColorFn& color);

}  // namespace tolva::prompts
