#pragma once
// The versus online menu: the player marks modes, searches the Vastrel
// service for a match, watches the search and is taken into the match once
// the service has decided who hosts. A party member sees the leader's search
// in a read-only view, opened by a follower thread that polls it.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <imgui.h>

#include "online/menu_dialog.h"
#include "rex/cvar.h"
#include "rex/system/xam/vastrel.h"

REX_DECLARE_FLAG(std::string, versus_online_modes);

namespace tolva {

enum class OnlineGame : int { kVersus = 0, kWaves = 1, kHunt = 2 };

namespace versus {
// The service's playlist of each mode: six versus modes, then the two co-op kinds.
inline constexpr std::array<int, 8> kModePlaylists = {11, 15, 13, 12, 14, 18, 16, 17};
inline constexpr int kModes = 6;
inline constexpr int kWavesMode = 6;
inline constexpr int kHuntMode = 7;
inline constexpr double kReadySeconds = 3.0;
inline constexpr double kNoModeSeconds = 3.0;
inline constexpr int kMatchPlaces = 10;

std::vector<int> OfferedModes(OnlineGame game);
OnlineGame GameOfModes(const std::vector<std::string>& modes);
// The marks, as the flag and the player left them.
void LoadMarked();
void SaveMarked();
bool Marked(int mode);
void SetMarked(int mode, bool marked);
std::vector<std::string> MarkedModes(OnlineGame game);
bool SearchRunning();
// The mode names of "playlist:N" entries, joined with " · ".
std::string ModesLine(std::uint32_t language, const std::vector<std::string>& modes);
namespace detail {
// What the follower last fetched of the leader's search, and whether the
// player hid the view of it.
struct LeaderSearch {
  std::mutex mutex;
  rex::system::xam::vastrel::PartySearch search;
  std::int64_t received = 0;  // steady-clock nanoseconds
  std::atomic<bool> hidden{false};
};
extern LeaderSearch g_leader_search;
// Keeps `search` as fetched now.
void NoteLeaderSearch(rex::system::xam::vastrel::PartySearch search);
}  // namespace detail
}  // namespace versus

// Starts the thread that watches the party leader's search; `open_view` is
// called from it every second while a leader search runs and the view is
// not hidden. Stop ends it within about a second.
void StartPartySearchFollower(std::function<void()> open_view);
void StopPartySearchFollower();

class VersusOnlineMenu : public online::MenuDialog<VersusOnlineMenu> {
 public:
  enum class Screen : int { kChoose = 0, kSearching = 1, kReady = 2, kError = 3 };

  struct Presses {
    int move = 0;
    bool accept = false;
    bool mark = false;
    bool stats = false;
    bool back = false;
  };

  VersusOnlineMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input, input::PlayerAssignment* assignment,
                   std::uint32_t language, ImFont* title_font, ImFont* body_font, VersusOnlineMenu** owner,
                   bool watching, OnlineGame game, Clock clock = nullptr);
  ~VersusOnlineMenu() override;

  void OnClose() override;
  void OnDraw(ImGuiIO& io) override;

  void Update(const Presses& presses);
  void Search();

  Screen screen() const { return screen_; }
  int focus() const { return focus_; }
  const std::string& error() const { return error_; }
  OnlineGame game() const { return game_; }
  bool NoModeShown() const;
  // The ready screen's countdown: 3, 2, 1, then 1 until it closes.
  int ReadyCountdown() const;

 private:
  Presses ReadInput();
  void Draw(ImGuiIO& io);
  void SetScreen(Screen screen);
  double SinceScreen() const;

  bool watching_;
  OnlineGame game_;
  std::vector<int> rows_;
  Screen screen_ = Screen::kChoose;
  TimePoint screen_since_;
  int focus_ = 0;
  TimePoint no_mode_since_{};
  std::string error_;
};

}  // namespace tolva
