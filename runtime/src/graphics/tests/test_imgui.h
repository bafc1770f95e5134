#pragma once
// An ImGui context for a test's life: the built-in font (ASCII and Latin-1
// only) built, a 1280 x 720 display and 60 frames a second.
#include <imgui.h>

namespace tolva {

class TestImGui {
 public:
  TestImGui() : context_(ImGui::CreateContext()) {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    font_ = io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60;
  }
  ~TestImGui() { ImGui::DestroyContext(context_); }
  TestImGui(const TestImGui&) = delete;
  TestImGui& operator=(const TestImGui&) = delete;

  ImFont* font() const { return font_; }

 private:
  ImGuiContext* context_;
  ImFont* font_ = nullptr;
};

}  // namespace tolva
