#pragma once
// The notice of an unlocked achievement in the bottom-right corner of the
// game picture: its picture, a heading in the game's language, its name,
// description and gamerscore. Unlocks queue up and show one after another.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <imgui.h>

#include "rex/system/achievements.h"
#include "rex/ui/achievement_icons.h"
#include "rex/ui/overlay_dialogs.h"

namespace tolva {

class AchievementToast final : public rex::ui::AchievementNotificationDialog {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  static constexpr double kShowSeconds = 5.0;
  static constexpr double kFadeIn = 0.3;
  static constexpr double kFadeOut = 0.4;
  static constexpr std::chrono::milliseconds kPause{500};

  struct Display {
    rex::system::AchievementEvent event;
    std::string heading, name, description, score;
    std::chrono::steady_clock::time_point shown_since;
  };

  // Null fonts mean ImGui's current font.
  AchievementToast(rex::ui::ImGuiDrawer* drawer, rex::ui::ImmediateDrawer* immediate, rex::Runtime* runtime,
                   std::uint32_t language, ImFont* title_font, ImFont* body_font,
                   Clock clock = std::chrono::steady_clock::now);
  ~AchievementToast() override;

  bool NeedsContinuousPaint() const override;
  void OnDraw(ImGuiIO& io) override;
  // Any thread.
  void Push(const rex::system::AchievementEvent& event) override;

  // The toast on screen; UI thread.
  const std::optional<Display>& current() const { return current_; }

 private:
  void Prepare(Display& display) const;
  void Draw(const ImGuiIO& io, const Display& display, double age);

  std::uint32_t language_;
  ImFont* title_font_;
  ImFont* body_font_;
  rex::ui::AchievementIconCache icon_cache_;
  Clock clock_;
  mutable std::mutex mutex_;  // guards queue_
  std::deque<rex::system::AchievementEvent> queue_;
  std::optional<Display> current_;
  std::chrono::steady_clock::time_point next_start_;
};

namespace toast {

// "ACHIEVEMENT UNLOCKED" in the language of the game's language number.
std::string_view LocalizedHeading(std::uint32_t language);
// Every code point of `text` from 0x20 up is the font's own glyph; code
// points past 0xFFFF and malformed sequences never are.
bool CanDraw(ImFont* font, std::string_view text);
// `text`, or its longest prefix that ends before a code point followed by
// "...", that is at most `max_width` wide; "..." when nothing fits.
std::string Fit(ImFont* font, float size, std::string_view text, float max_width);

struct Fade {
  float opacity;
  float slide;  // layout units the panel still sits below its place
};
Fade FadeAt(double seconds);

}  // namespace toast
}  // namespace tolva

namespace tolva {

// The game program's toast, in the language of the user_language option.
std::unique_ptr<rex::ui::AchievementNotificationDialog> CreateAchievementToast(rex::ui::ImGuiDrawer* drawer,
                                                                               rex::ui::ImmediateDrawer* immediate,
                                                                               rex::Runtime* runtime);

}  // namespace tolva
