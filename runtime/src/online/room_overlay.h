#pragma once
// Vastrel's error keys as one-line messages in the menu language, and the
// small room overlay that tells over the game that a room is being created or
// joined, or why it failed.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <imgui.h>

#include "rex/system/xam/vastrel.h"
#include "rex/ui/imgui_dialog.h"

namespace rex::ui {
class ImGuiDrawer;
}

namespace tolva {

// Static text, valid for the whole run. Unknown keys give "Vastrel did not answer".
const char* VastrelErrorText(unsigned language, const std::string& error);

// The two lines of one frame; nothing is drawn when `shown` is false.
struct RoomOverlayLines {
  bool shown = false;
  const char* title = "";
  const char* line = "";
};

// Where the lines go on a display, in pixels.
struct RoomOverlayLayout {
  float right = 0;       // right edge of both lines
  float title_top = 0;
  float line_top = 0;
  float title_size = 0;
  float line_size = 0;
};
RoomOverlayLayout LayoutRoomOverlay(ImVec2 display, float perf_top_right_height);

class OnlineRoomOverlay : public rex::ui::ImGuiDialog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Hands over the key of the last refused sign-in once; empty for none.
  using RefusalSource = std::function<std::string()>;

  OnlineRoomOverlay(rex::ui::ImGuiDrawer* drawer, std::uint32_t language, ImFont* title_font, ImFont* body_font,
                    OnlineRoomOverlay** owner);
  ~OnlineRoomOverlay() override;

  void OnClose() override;
  void OnDraw(ImGuiIO& io) override;

  // The game program installs the script hooks' refusal notice; none by default.
  static void SetRefusalSource(RefusalSource source);
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // One frame's decision for a status at `now`; keeps the error on display.
  RoomOverlayLines Step(const rex::system::xam::vastrel::Status& status,
                        std::chrono::steady_clock::time_point now);

 private:
  std::uint32_t language_;
  ImFont* title_font_;
  ImFont* body_font_;
  OnlineRoomOverlay** owner_;
  std::string error_;
  std::chrono::steady_clock::time_point error_since_{};
  Clock clock_;
};

}  // namespace tolva
