#pragma once
// A notice in the top-left corner of the game picture while the graphics
// system compiles shaders for a while: a turning toothed wheel, a heading and
// the progress, in the game's language. It fades out when the work is done
// and closes itself.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

#include "rex/system/graphics_system.h"
#include "rex/ui/imgui_dialog.h"

namespace tolva {

struct CompileTexts {
  std::string_view heading;
  std::string_view progress;  // one integer, the percent
};
// English for any number without texts of its own.
CompileTexts ShaderCompileTexts(std::uint32_t language);
// The progress line, at most 95 characters.
std::string ShaderCompileProgressLine(std::uint32_t language, int percent);

// What one frame of the notice does.
struct CompileFrame {
  bool draw = false;
  bool close = false;
  int percent = 0;
  float opacity = 0;
};

// Where the notice goes: the wheel's centre and the two texts' top-left corners.
struct CompileLayout {
  float unit = 0;
  ImVec2 wheel;
  ImVec2 heading, line;
  float heading_size = 0, line_size = 0;
};
CompileLayout LayoutCompileNotice(ImVec2 display, float perf_top_left_height);
// The texts' shadow offset, never below one pixel.
float TextShadowOffset(float size);
// A tooth's four corners around `centre`, for wheel size `s`, at angle `a`.
std::vector<ImVec2> ToothQuad(ImVec2 centre, float s, float a, float e);

class ShaderCompileOverlay final : public rex::ui::ImGuiDialog {
 public:
  ShaderCompileOverlay(rex::ui::ImGuiDrawer* drawer, rex::system::IGraphicsSystem* graphics_system,
                       std::uint32_t language, ImFont* title_font, ImFont* body_font,
                       ShaderCompileOverlay** owner);

  void OnClose() override;
  void OnDraw(ImGuiIO& io) override;

  // One frame's decision from the progress and the time (ns); Close() is called when it says so.
  CompileFrame Advance(const rex::system::IGraphicsSystem::ShaderCompilation& progress, std::int64_t now_ns);
  // Tests: the clock (ns). Set before the first frame.
  void SetClock(std::function<std::int64_t()> clock);

 private:
  rex::system::IGraphicsSystem* graphics_system_;
  std::uint32_t language_;
  ImFont* title_font_;
  ImFont* body_font_;
  ShaderCompileOverlay** owner_;
  std::int64_t created_;
  std::int64_t busy_since_;
  std::int64_t idle_since_ = 0;
  bool idle_ = false;
  bool shown_ = false;
  std::function<std::int64_t()> clock_;
};

}  // namespace tolva
