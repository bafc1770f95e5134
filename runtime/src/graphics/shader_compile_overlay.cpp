/*
 * Decides on each drawn frame whether the shader notice stays hidden, shows progress, fades or
 * closes, then paints it with ImGui draw calls. OnDraw reads the graphics system's counts and the
 * clock once and hands both to Advance, which holds the whole state machine. Short bursts of work
 * never show, because the notice waits for 400 ms of work first. The layout moves down when the
 * performance panel occupies the same corner, and all sizes scale with the game area's unit.
 */
#include "shader_compile_overlay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "game_area.h"
#include "perf_overlay.h"

namespace tolva {
namespace {

constexpr std::int64_t kShowAfter = 400 * kMs;
constexpr std::int64_t kFade = 800 * kMs;
constexpr float kBusyOpacity = 0.85f;
constexpr int kTeeth = 10;
constexpr float kPitch = 0.62831855f;  // 2π / 10
// Half the angle a tooth covers at its root, in radians; the full angle is 52 percent of the
// pitch. At the tip it is 38 percent, which makes the teeth taper.
constexpr float kRootHalf = 0.16336282f;
constexpr float kTipHalf = 0.119380526f;
// Counted in bytes without the terminating null, so letters outside ASCII use up more than one.
constexpr std::size_t kMaxLine = 95;

struct LanguageTexts {
  std::uint32_t language;
  CompileTexts texts;
};
constexpr CompileTexts kEnglish{"COMPILING SHADERS", "Preparing graphics (%d%%)"};
// Each progress text is a printf format and needs exactly one %d, with a literal percent sign
// written as %%. Keep the array size equal to the number of rows: a spare element would have
// language 0 and empty texts, and language 0 would then get those instead of English.
constexpr std::array<LanguageTexts, 12> kTexts{{
    {2, {"シェーダーをコンパイル中", "グラフィックを準備しています (%d%%)"}},
    {3, {"SHADER WERDEN KOMPILIERT", "Grafik wird vorbereitet (%d %%)"}},
    {4, {"COMPILATION DES SHADERS", "Préparation des graphismes (%d %%)"}},
    {5, {"COMPILANDO SHADERS", "Preparando los gráficos (%d %%)"}},
    {6, {"COMPILAZIONE SHADER", "Preparazione della grafica (%d%%)"}},
    {7, {"셰이더 컴파일 중", "그래픽 준비 중 (%d%%)"}},
    {8, {"正在編譯著色器", "正在準備圖形 (%d%%)"}},
    {9, {"COMPILANDO SHADERS", "Preparando os gráficos (%d%%)"}},
    {11, {"KOMPILOWANIE SHADERÓW", "Przygotowywanie grafiki (%d%%)"}},
    {12, {"КОМПИЛЯЦИЯ ШЕЙДЕРОВ", "Подготовка графики (%d %%)"}},
    {100, {"KOMPILACE SHADERŮ", "Příprava grafiky (%d %%)"}},
    {101, {"SHADEREK FORDÍTÁSA", "Grafika előkészítése (%d%%)"}},
}};

ImVec2 Polar(ImVec2 c, float r, float a) { return {c.x + r * std::cos(a), c.y + r * std::sin(a)}; }

// Alpha runs from 0 to 255, not 0 to 1: an opacity of 0.85 times 255 gives 216. In ImGui's default
// colour order red is the lowest byte, so 0xDCD8D6 has red 0xD6 and blue 0xDC.
ImU32 WithAlpha(ImU32 rgb, float alpha) {
  return (rgb & 0x00FFFFFFu) | (static_cast<ImU32>(std::clamp(alpha, 0.0f, 255.0f)) << 24);
}

void DrawWheel(ImDrawList* draw, ImVec2 c, float s, float rotation, float opacity) {
  const float body = 0.8f * s, hole = 0.46f * s;
  auto ring = [&](ImVec2 centre, float e, ImU32 colour) {
    // A thick circle stroke stands in for a filled ring, which leaves the hole transparent. With s
    // = 12 and e = 0 it covers radius 5.52 to 9.6; e widens it by that much on both edges.
    draw->AddCircle(centre, (body + hole) / 2.0f, colour, 48, (body - hole) + 2 * e);
  };
  auto teeth = [&](ImVec2 centre, float e, ImU32 colour) {
    for (int i = 0; i < kTeeth; ++i) {
      const std::vector<ImVec2> quad = ToothQuad(centre, s, rotation + static_cast<float>(i) * kPitch, e);
      draw->AddConvexPolyFilled(quad.data(), static_cast<int>(quad.size()), colour);
    }
  };
  // Painted from back to front: the shifted shadow, the larger outline, the face, then the rim of
  // the hole. Changing the order would hide the outline or the rim's shading.
  ring(ImVec2{c.x + 0.04f * s, c.y + 0.06f * s}, 0.05f * s, WithAlpha(0x000000, opacity * 110));
  const ImU32 outline = WithAlpha(0x4E4846, opacity * 255);
  ring(c, 0.05f * s, outline);
  teeth(c, 0.05f * s, outline);
  const ImU32 face = WithAlpha(0xDCD8D6, opacity * 255);
  ring(c, 0, face);
  teeth(c, 0, face);
  draw->AddCircle(c, hole + 0.03f * s, WithAlpha(0x807A78, opacity * 255), 48, 0.06f * s);
}

void DrawShadowedText(ImDrawList* draw, ImFont* font, float size, ImVec2 pos, const std::string& text,
                      float opacity) {
  const float offset = TextShadowOffset(size);
  draw->AddText(font, size, ImVec2{pos.x + offset, pos.y + offset}, WithAlpha(0x000000, opacity * 170),
                text.c_str());
  draw->AddText(font, size, pos, WithAlpha(0xF2F2F2, opacity * 255), text.c_str());
}

}  // namespace

CompileTexts ShaderCompileTexts(std::uint32_t language) {
  for (const LanguageTexts& entry : kTexts) {
    if (entry.language == language) return entry.texts;
  }
  return kEnglish;
}

std::string ShaderCompileProgressLine(std::uint32_t language, int percent) {
  // The copy gives snprintf the null-terminated format that a string_view does not promise. With
  // 42 percent, English ends in "(42%)" and German in "(42 %)".
  const std::string format(ShaderCompileTexts(language).progress);
  char buffer[kMaxLine + 1] = {};
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  std::snprintf(buffer, sizeof buffer, format.c_str(), percent);
#pragma GCC diagnostic pop
  return buffer;
}

CompileLayout LayoutCompileNotice(ImVec2 display, float perf_top_left_height) {
  CompileLayout out;
  const GameArea area = GameAreaOf(display);
  const float u = area.unit;
  out.unit = u;
  const float left = area.min.x;
  float top = area.min.y;
  // The panel height is in units, not pixels, so it is scaled here. A height of 40 moves the
  // notice down by 32 units; 0 leaves it at the top of the area.
  if (perf_top_left_height > 0) top += (perf_top_left_height - 8.0f) * u;
  out.wheel = {left + 34 * u, top + 34 * u};
  out.heading = {left + 52 * u, top + 21 * u};
  out.line = {left + 52 * u, top + 35 * u};
  out.heading_size = 13 * u;
  out.line_size = 11 * u;
  return out;
}

// Size 11 would give 0.66 and is raised to 1; size 20 gives 1.2.
float TextShadowOffset(float size) { return std::max(size * 0.06f, 1.0f); }

std::vector<ImVec2> ToothQuad(ImVec2 c, float s, float a, float e) {
  // The root lies at 0.75 s, inside the ring's outer edge at 0.8 s, so no gap shows between tooth
  // and ring. The corners follow the outline in order, as AddConvexPolyFilled requires.
  const float root = 0.8f * s - 0.05f * s, tip = s + e;
  return {Polar(c, root, a - kRootHalf), Polar(c, tip, a - kTipHalf), Polar(c, tip, a + kTipHalf),
          Polar(c, root, a + kRootHalf)};
}

ShaderCompileOverlay::ShaderCompileOverlay(rex::ui::ImGuiDrawer* drawer,
                                           rex::system::IGraphicsSystem* graphics_system, std::uint32_t language,
                                           ImFont* title_font, ImFont* body_font, ShaderCompileOverlay** owner)
    : ImGuiDialog(drawer),
      graphics_system_(graphics_system),
      language_(language),
      title_font_(title_font),
      body_font_(body_font),
      owner_(owner),
      created_(MonotonicNs()),
      busy_since_(created_),
      clock_(MonotonicNs) {}

// Both start times are taken again from the new clock, since differences between two clocks would
// mean nothing.
void ShaderCompileOverlay::SetClock(std::function<std::int64_t()> clock) {
  clock_ = std::move(clock);
  created_ = clock_();
  busy_since_ = created_;
}

void ShaderCompileOverlay::OnClose() {
  // Clears the owner's pointer, so that it does not outlast the notice; the owner may be null.
  if (owner_) *owner_ = nullptr;
}

CompileFrame ShaderCompileOverlay::Advance(const rex::system::IGraphicsSystem::ShaderCompilation& progress,
                                           std::int64_t now) {
  CompileFrame frame;
  if (progress.queued > 0) {
    if (idle_) {
      idle_ = false;
      // The 400 ms wait restarts only while the notice is still hidden. If work returns during a
      // fade, the notice goes straight back to its busy opacity.
      if (!shown_) busy_since_ = now;
    }
    if (now - busy_since_ >= kShowAfter) shown_ = true;
    if (!shown_) return frame;
    const std::uint32_t queued = std::max<std::uint32_t>(progress.queued, 1);
    // The fraction is cut off: 2 of 3 shaders gives 66.
    frame.percent = static_cast<int>(100.0 * progress.done / queued);
    frame.opacity = kBusyOpacity;
    frame.draw = true;
    return frame;
  }
  if (!idle_) {
    idle_ = true;
    idle_since_ = now;
  }
  // A notice that never appeared closes on its first idle frame; one that did appear fades first.
  if (!shown_ || now - idle_since_ >= kFade) {
    frame.close = true;
    Close();
    return frame;
  }
  const double elapsed = static_cast<double>(now - idle_since_) / 1e9;
  frame.percent = 100;
  // The 0.8 is kFade in seconds, and the two must change together. Halfway, at 0.4 s, the opacity
  // is 0.425.
  frame.opacity = static_cast<float>(kBusyOpacity * (1.0 - elapsed / 0.8));
  frame.draw = true;
  return frame;
}

void ShaderCompileOverlay::OnDraw(ImGuiIO& io) {
  const std::int64_t now = clock_();
  const CompileFrame frame = Advance(graphics_system_->GetShaderCompilation(), now);
  // Covers both the hidden wait and the closing frame.
  if (!frame.draw) return;
  const CompileLayout layout = LayoutCompileNotice(io.DisplaySize, PerfOverlayTopLeftHeight());
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  // 1.6 radians per second, or a full turn in about 3.9 s. Taking the angle from elapsed time
  // keeps the speed independent of the frame rate.
  const float turn = 1.6f * static_cast<float>(static_cast<double>(now - created_) / 1e9);
  DrawWheel(draw, layout.wheel, 12 * layout.unit, turn, frame.opacity);
  const CompileTexts texts = ShaderCompileTexts(language_);
  ImFont* title = title_font_ ? title_font_ : ImGui::GetFont();
  ImFont* body = body_font_ ? body_font_ : ImGui::GetFont();
  DrawShadowedText(draw, title, layout.heading_size, layout.heading, std::string(texts.heading), frame.opacity);
  DrawShadowedText(draw, body, layout.line_size, layout.line,
                   ShaderCompileProgressLine(language_, frame.percent), frame.opacity);
}

}  // namespace tolva
