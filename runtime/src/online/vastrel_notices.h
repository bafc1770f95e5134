#pragma once
// The Vastrel service's notices over the running game, one card at a time
// near the bottom of the picture: invitations (accepted with a pad chord or
// a key), friend requests, friends joining or coming online, the end of a
// match, refused joins, missing maps and the service's own announcements.
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "input/player_assignment.h"
#include "rex/system/xam/vastrel.h"
#include "rex/ui/imgui_dialog.h"

namespace tolva {

class VastrelNotices : public rex::ui::ImGuiDialog {
 public:
  using Notice = rex::system::xam::vastrel::Notice;
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  struct Shown {
    Notice notice;
    TimePoint since{};
    float seconds = 0;  // when it starts to leave; FLT_MAX while an accept is in flight
    std::optional<TimePoint> leaving;
  };

  // The lines of the card of one frame.
  struct Card {
    std::string label;
    std::string name;
    std::string detail;
    std::string help;
    bool failed = false;  // the detail reports a failed accept
    bool hints = false;   // the accept and overlay hints show
  };

  VastrelNotices(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
                 std::uint32_t language, ImFont* title_font, ImFont* body_font, VastrelNotices** owner);
  ~VastrelNotices() override;

  bool NeedsContinuousPaint() const override { return !queue_.empty() || shown_.has_value(); }
  bool DrawsOnTop() const override { return true; }
  void OnClose() override;
  void OnDraw(ImGuiIO& io) override;

  bool AcceptShown();
  rex::system::xam::vastrel::OverlayPage OverlayPage() const;
  void Dismiss();
  void Leave(TimePoint now);

  // The frame's logic up to the drawing: false when nothing is drawn.
  bool Step(TimePoint now);
  // The card of the notice on screen (after Step).
  Card CardOf() const;

  void SetClock(Clock clock) { clock_ = std::move(clock); }
  const std::optional<Shown>& shown() const { return shown_; }
  std::size_t queued() const { return queue_.size(); }

 private:
  struct Accepting {
    std::mutex mutex;
    bool busy = false;
    bool done = false;
    std::string error;
  };

  void WatchPads();
  const rex::input::DeviceInfo* HintPad(const std::vector<input::PlayerAssignment::Slot>& slots) const;
  void Draw(ImGuiIO& io, TimePoint now);
  TimePoint Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

  rex::input::InputSystem* input_;
  input::PlayerAssignment* assignment_;
  std::uint32_t language_;
  ImFont* title_font_;
  ImFont* body_font_;
  VastrelNotices** owner_;
  std::optional<rex::input::DeviceId> last_pad_;
  std::map<rex::input::DeviceId, std::uint16_t> previous_buttons_;
  std::deque<Notice> queue_;
  std::optional<Shown> shown_;
  TimePoint gap_until_{};
  std::shared_ptr<Accepting> accepting_;
  std::string accept_line_;
  bool accept_failed_ = false;
  bool accept_timed_ = false;
  Clock clock_;
};

namespace notices {
// Replaces every "{name}" in `text` with `value`, searching on after each insert.
std::string Fill(std::string text, const char* name, const std::string& value);
// An announcement cut to about 110 bytes at a space or a character, with "…".
std::string Shortened(const std::string& text);
}  // namespace notices

}  // namespace tolva
