#pragma once
// The Vastrel overlay over the running game: friends, invitations, the
// player's room and the sound settings on four tabs, an add-friend page with
// an on-screen keyboard, an availability chooser and a one-line message.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "input/player_assignment.h"
#include "online/coop_ui_kit.h"
#include "online/interface_sounds.h"
#include "rex/system/xam/vastrel.h"
#include "rex/ui/imgui_dialog.h"

namespace rex::ui {
class ImGuiDrawer;
class ImmediateTexture;
}  // namespace rex::ui

namespace tolva {

class VastrelOverlay : public rex::ui::ImGuiDialog {
 public:
  using Page = rex::system::xam::vastrel::OverlayPage;
  using TimePoint = std::chrono::steady_clock::time_point;
  using Clock = std::function<TimePoint()>;

  // One frame's input; all zero when nothing happened.
  struct Actions {
    int page = 0;        // -1, 0, +1
    int move = 0;        // -1 up, +1 down
    int horizontal = 0;  // -1 left, +1 right
    bool primary = false;
    bool secondary = false;
    bool copy = false;
    bool availability = false;
    bool close = false;
  };

  enum KeyAction : int { kShift = 0, kSpace = 1, kTag = 2, kErase = 3, kSend = 4 };

  VastrelOverlay(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                 input::PlayerAssignment* assignment, std::uint32_t language, Page page, ImFont* title_font,
                 ImFont* body_font, rex::ui::ImmediateTexture* header, std::function<void()> join_by_code,
                 VastrelOverlay** owner);
  ~VastrelOverlay() override;

  void OnClose() override;
  void OnDraw(ImGuiIO& io) override;
  bool TakesInput() const override { return true; }

  // The frame's logic after the input is read (closing aside); what OnDraw
  // runs with the actions of ReadInput.
  void Update(const Actions& actions);
  // The closing wait: true while the dialog is closing and draws nothing.
  bool StepClosing();

  void Act(bool secondary);
  void AddType(char c);
  void AddErase();
  void PressKey();
  void SendRequest();
  void SetMessage(const std::string& text, bool error);

  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // What the frame shows, for the drawing and for tests.
  Page page() const { return page_; }
  int focus() const { return focus_; }
  bool adding() const { return adding_; }
  bool closing() const { return closing_; }
  bool choosing_availability() const { return choosing_availability_; }
  int availability_focus() const { return availability_focus_; }
  const std::string& add_name() const { return add_name_; }
  const std::string& add_tag() const { return add_tag_; }
  bool add_in_tag() const { return add_in_tag_; }
  bool add_shift() const { return add_shift_; }
  int key_row() const { return key_row_; }
  int key_column() const { return key_column_; }
  bool opens_join_by_code() const { return open_join_by_code_; }
  struct Message {
    std::string text;
    bool error = false;
    bool busy = false;
    TimePoint since{};
  };
  Message message() const;
  // Whether the message line shows at `now`: while a request runs and for 4 s after its last change.
  bool MessageShown(TimePoint now) const;

 private:
  struct Result {
    std::mutex mutex;
    std::string message;
    bool error = false;
    bool busy = false;
    bool close_after = false;
    TimePoint since{};
  };

  using Action = std::function<void(rex::system::xam::vastrel::Done)>;
  void Start(const std::string& pending, Action action, const std::string& done_text, bool close_when_done,
             kitobj031::Sound sound);
  void ChooseAvailability(int option);
  Actions ReadInput();
  bool AddFriendInput();
  // The drawing, by part of the overlay; a click acts where it lands.
  struct Frame;
  void StartFrame(Frame& f) const;
  void Draw(ImGuiIO& io);
  void DrawHeader(const Frame& f);
  void DrawTabs(const Frame& f);
  // A list row; its corners.
  std::pair<ImVec2, ImVec2> DrawRow(const Frame& f, int i, const std::string& line1, const std::string& line2,
                                    bool with_seal);
  void DrawAddFriend(const Frame& f);
  void DrawFriends(const Frame& f);
  void DrawInvitations(const Frame& f);
  void DrawRoom(const Frame& f);
  void DrawSettings(const Frame& f);
  void DrawAvailabilityChooser(const Frame& f);
  void DrawHints(const Frame& f) const;
  void ZoomPanel(const Frame& f, int first_vertex) const;
  int RowCount() const;
  TimePoint Now() const { return clock_ ? clock_() : std::chrono::steady_clock::now(); }

  rex::input::InputSystem* input_;
  input::PlayerAssignment* assignment_;
  std::uint32_t language_;
  Page page_;
  ImFont* title_font_;
  ImFont* body_font_;
  rex::ui::ImmediateTexture* header_;
  std::function<void()> join_by_code_;
  VastrelOverlay** owner_;
  TimePoint opened_;
  kitobj028::LastUsedInput last_input_;
  std::map<rex::input::DeviceId, std::uint16_t> previous_buttons_;
  int focus_ = 0;
  bool adding_ = false;
  std::string add_name_;
  std::string add_tag_;
  bool add_in_tag_ = false;
  bool add_shift_ = true;
  int key_row_ = 1;
  int key_column_ = 0;
  bool choosing_availability_ = false;
  int availability_focus_ = 0;
  bool closing_ = false;
  std::optional<TimePoint> closing_since_;
  bool open_join_by_code_ = false;
  std::shared_ptr<Result> result_;
  Clock clock_;
};

namespace overlay {
// "busy" 1, "invisible" 2, anything else 0.
int AvailabilityIndex(const std::string& availability);
// Favourites first, then playing, online, the others, then by name byte by byte.
std::vector<rex::system::xam::vastrel::Friend> SortedFriends(std::vector<rex::system::xam::vastrel::Friend> friends);
// "3 min" and so on for an ISO time at `now` (seconds since the epoch, UTC); empty when unreadable.
std::string Ago(std::uint32_t language, const std::string& iso, std::int64_t now);
// The friend's second line.
std::string FriendLine(std::uint32_t language, const rex::system::xam::vastrel::Friend& f, std::int64_t now);
inline constexpr const char* kGameName = "Dunmere 3";
}  // namespace overlay

}  // namespace tolva
