// What the dialog font costs at start: the fontconfig look-up, the atlas
// build and the atlas's memory, for every character of the runtime's texts
// in all thirteen languages against Latin only.
#include <benchmark/benchmark.h>

#include <vector>

#include "rex/logging.h"
#include "rex/ui/system_fonts.h"
#include "text_characters.h"

namespace {

// Latin-1's letters and signs: what a Latin-only game would need.
std::vector<char32_t> Latin() {
  std::vector<char32_t> points;
  for (char32_t c = 0xA0; c <= 0xFF; ++c) points.push_back(c);
  return points;
}

void Build(benchmark::State& state, const std::vector<char32_t>& points) {
  std::size_t atlas_bytes = 0, glyphs = 0;
  for (auto _ : state) {
    rex::ui::SystemFonts fonts(points);
    ImFontAtlas atlas;
    ImFont* font = fonts.AddTo(&atlas, tolva::kDialogFontPixels, 13);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // What the drawer uploads, then frees.
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    benchmark::DoNotOptimize(pixels);
    atlas_bytes = static_cast<std::size_t>(width) * height * 4;
    glyphs = font ? font->Glyphs.Size : 0;
  }
  state.counters["atlas_KiB"] = static_cast<double>(atlas_bytes) / 1024;
  state.counters["glyphs"] = static_cast<double>(glyphs);
}

void LatinOnly(benchmark::State& state) { Build(state, Latin()); }
void AllLanguages(benchmark::State& state) {
  std::vector<char32_t> points(tolva::TextCharacters().begin(), tolva::TextCharacters().end());
  Build(state, points);
}

BENCHMARK(LatinOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(AllLanguages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  rex::log::core()->set_level(spdlog::level::warn);  // each build says which faces it took
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
