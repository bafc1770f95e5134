/*
 * Runs the versus online menu: it lets the player mark modes, runs the matchmaking search on a
 * background thread, and draws the choose, searching, ready and error screens. Each frame OnDraw
 * reads input, lets Update change the screen, then lets Draw paint from the resulting state. The
 * search worker and the menu never call each other; the menu polls the search status, and the
 * worker itself requests the match or the lobby. A second thread polls the party leader's search
 * once a second and stores it under a mutex, from where a watching menu shows it. The mode marks
 * live at file level, so they must be loaded before a search or a mode line uses them.
 */
#include "online/versus_online.h"

#include <SDL2/SDL_scancode.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "online/menu_input.h"
#include "online/versus_drawing.h"
#include "online/versus_texts.h"
#include "rex/logging.h"
#include "rex/ui/imgui_drawer.h"

REX_DEFINE_FLAG(std::string, versus_online_modes, "11,15,13", "Tolva/Online",
                "The Standard modes the Versus online menu searches for: their playlists' IDs, separated by commas "
                "(the player's last choice, kept for the next search)");

namespace tolva {
namespace vastrel = rex::system::xam::vastrel;
using script::MenuSound;
using versus_texts::LocalizedTexts;

namespace versus::detail {
// The follower thread replaces the search and its time of receipt under the mutex, and
// PartySearchNow copies them out under it. The hidden mark is separate: backing out of the
// watching view sets it, and the follower clears it once the leader is no longer searching.
LeaderSearch g_leader_search;
}  // namespace versus::detail
using versus::detail::g_leader_search;

namespace {

// Indexed by mode, the same index as kModePlaylists and the values in rows_. It outlasts a single
// menu; LoadMarked rebuilds it at each opening.
std::array<bool, 8> g_marked{};
// Set by StartSearch and cleared by the worker as its last act, so it stays true for a while after
// a cancel, until Matchmake returns.
std::atomic<bool> g_search_running{false};
std::atomic<bool> g_search_cancelled{false};
// NowTicks of the latest search start; 0 means none has started yet, and the search clock then
// shows 0:00.
std::atomic<std::int64_t> g_search_started{0};
// The follower that runs carries the current generation; an older one ends.
std::atomic<std::uint64_t> g_follower_generation{0};
std::atomic<bool> g_follower_running{false};

// Nanoseconds of the steady clock. Only differences between two values mean anything, and setting
// the system time does not disturb them.
std::int64_t NowTicks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads the number out of a mode string: "playlist:11" gives 11, and text that does not match
// gives -1.
int PlaylistOf(const std::string& mode) {
  int id = 0;
  return std::sscanf(mode.c_str(), "playlist:%d", &id) == 1 ? id : -1;
}

// Hands out a copy, so the caller can go on reading it without the lock while the follower stores
// the next one. The receipt time is read under the same lock and therefore belongs to this very
// search; pass null when it is not wanted.
vastrel::PartySearch PartySearchNow(std::int64_t* received) {
  std::lock_guard lock(g_leader_search.mutex);
  if (received) *received = g_leader_search.received;
  return g_leader_search.search;
}

void StartSearch(OnlineGame game) {
  // The exchange tests and sets in one step, so two callers cannot both start a worker; a call
  // during a running search changes nothing.
  if (g_search_running.exchange(true)) return;
  // The marks are collected here, on the caller's thread, so the worker never reads g_marked.
  const std::vector<std::string> modes = versus::MarkedModes(game);
  g_search_cancelled = false;
  g_search_started = NowTicks();
  // Has to come before the menu polls the status: its searching screen reacts to a host, join or
  // failed phase at once and would take an earlier search's outcome for this one.
  vastrel::ResetSearchStatus();
  vastrel::SetSearchModes(modes);
  // The detached worker captures nothing and touches only file-level state, so it may outlive the
  // menu that started it.
  std::thread([] {
    vastrel::Matchmake("versus");
    const vastrel::SearchStatus status = vastrel::GetSearchStatus();
    vastrel::SetSearchModes({});
    // A cancelled search may still have ended in a match; its outcome is then dropped, and no
    // invite or lobby is requested.
    if (!g_search_cancelled) {
      if (status.phase == vastrel::SearchPhase::kJoin) {
        online::RequestMatchInvite();
      } else if (status.phase == vastrel::SearchPhase::kHost) {
        // The mode comes back as a "playlist:" string. An unreadable one yields -1, fails the test
        // below and is only logged.
        const int playlist = PlaylistOf(status.mode);
        if (playlist > 0) {
          online::RequestMatchmadeLobby(playlist);
        } else {
          rex::log::core()->warn("[Tolva online] Online menu: Vastrel decided on an unknown mode ({})", status.mode);
        }
      }
    }
    // Comes last, so that no new search can begin while this one is still handing over its result.
    g_search_running = false;
  }).detach();
}

void CancelSearch() {
  if (!g_search_running) return;
  // Set before the stop request, so that the worker already sees it when Matchmake returns because
  // of that request.
  g_search_cancelled = true;
  vastrel::StopMatchmaking();
}

// The waves and hunt modes take their names from their own game's texts; only the other indices
// look into texts.modes. ModeHelp splits the same way.
const char* ModeName(const versus_texts::Texts& texts, std::uint32_t language, int mode) {
  if (mode == versus::kWavesMode) return versus_texts::LocalizedGameTexts(language, true).mode;
  if (mode == versus::kHuntMode) return versus_texts::LocalizedGameTexts(language, false).mode;
  return texts.modes[mode];
}

const char* ModeHelp(const versus_texts::Texts& texts, std::uint32_t language, int mode) {
  if (mode == versus::kWavesMode) return versus_texts::LocalizedGameTexts(language, true).mode_help;
  if (mode == versus::kHuntMode) return versus_texts::LocalizedGameTexts(language, false).mode_help;
  return texts.mode_help[mode];
}

}  // namespace

namespace versus {

// The result is both the list of menu rows, in display order, and the set of mode indices this
// game may search for.
std::vector<int> OfferedModes(OnlineGame game) {
  if (game == OnlineGame::kWaves) return {kWavesMode};
  if (game == OnlineGame::kHunt) return {kHuntMode};
  return {0, 1, 2, 3, 4, 5};
}

// The first mode that belongs to waves or hunt decides. An empty or unrecognised list counts as
// versus, which is also what a watching menu gets before any leader search has been noted.
OnlineGame GameOfModes(const std::vector<std::string>& modes) {
  for (const auto& mode : modes) {
    const int id = PlaylistOf(mode);
    if (id == kModePlaylists[kWavesMode]) return OnlineGame::kWaves;
    if (id == kModePlaylists[kHuntMode]) return OnlineGame::kHunt;
  }
  return OnlineGame::kVersus;
}

// Replaces all marks with those in the stored flag. For "11,15,13" the pieces start at 0, 3 and 6;
// the last has no comma, so its end becomes 8, start becomes 9 and the loop ends. IDs that match
// no playlist mark nothing.
void LoadMarked() {
  g_marked.fill(false);
  const std::string text = FLAGS_versus_online_modes_storage_();
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string piece = text.substr(start, end - start);
    const long id = std::strtol(piece.c_str(), nullptr, 10);
    for (std::size_t i = 0; i < kModePlaylists.size(); ++i)
      if (kModePlaylists[i] == id) g_marked[i] = true;
    start = end + 1;
  }
}

// Writes the IDs in index order, not in the order they were marked; with no marks the stored text
// is empty. Update calls this only in the versus game, so the marks the constructor forces for the
// other games are not saved from there.
void SaveMarked() {
  std::string text;
  for (int i = 0; i < kModes; ++i) {
    if (!g_marked[i]) continue;
    if (!text.empty()) text += ",";
    text += std::to_string(kModePlaylists[i]);
  }
  online::StoreSetting("versus_online_modes", text, true);
}

// An index outside the table counts as unmarked here, and SetMarked ignores it.
bool Marked(int mode) { return mode >= 0 && mode < 8 && g_marked[mode]; }
void SetMarked(int mode, bool marked) {
  if (mode >= 0 && mode < 8) g_marked[mode] = marked;
}

// Goes through the offered modes only, so a mark left on another game's mode cannot enter this
// search. The strings have the form PlaylistOf reads back, such as "playlist:11".
std::vector<std::string> MarkedModes(OnlineGame game) {
  std::vector<std::string> modes;
  for (int i : OfferedModes(game))
    if (g_marked[i]) modes.push_back("playlist:" + std::to_string(kModePlaylists[i]));
  return modes;
}

bool SearchRunning() { return g_search_running; }

// A position in kModePlaylists is the mode index, which is how an ID finds its name. Modes with
// unknown IDs are skipped without leaving a separator behind.
std::string ModesLine(std::uint32_t language, const std::vector<std::string>& modes) {
  const auto texts = LocalizedTexts(language);
  std::string line;
  for (const auto& mode : modes) {
    const int id = PlaylistOf(mode);
    const auto it = std::find(kModePlaylists.begin(), kModePlaylists.end(), id);
    if (it == kModePlaylists.end()) continue;
    if (!line.empty()) line += " · ";
    line += ModeName(texts, language, static_cast<int>(it - kModePlaylists.begin()));
  }
  return line;
}

namespace detail {
// Search and time are stored under one lock, because the searching clock adds the time since
// receipt to the duration the search reported.
void NoteLeaderSearch(vastrel::PartySearch search) {
  std::lock_guard lock(g_leader_search.mutex);
  g_leader_search.search = std::move(search);
  g_leader_search.received = NowTicks();
}
}  // namespace detail

}  // namespace versus

// Runs until StopPartySearchFollower; a call while a follower runs does nothing. The callback is
// invoked on the follower's thread, not the caller's.
void StartPartySearchFollower(std::function<void()> open_view) {
  if (g_follower_running.exchange(true)) return;
  // Tells followers apart. If stop and start fall within one sleep, the old thread wakes to find
  // the running flag true again, and only its outdated generation makes it end.
  const std::uint64_t generation = ++g_follower_generation;
  std::thread([open_view = std::move(open_view), generation] {
    while (g_follower_running && g_follower_generation == generation) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      // Checked again after the sleep, so a follower stopped meanwhile neither polls the service
      // nor stores a result.
      if (!g_follower_running || g_follower_generation != generation) break;
      const vastrel::Status status = vastrel::GetStatus();
      vastrel::PartySearch search;
      // Only a connected party member who is not the leader, is outside a match and is not playing
      // asks for the leader's search. In any other case the default PartySearch is stored, which
      // replaces the last known one.
      if (status.state == vastrel::State::kConnected && !status.party_leader && !status.in_match &&
          vastrel::HasOtherMembers() && online::WhereInMenus() != script::Menus::kPlaying) {
        search = vastrel::FollowPartySearch();
      }
      // Taken before the move below, after which the search must not be read.
      const bool searching = search.state == vastrel::PartySearchState::kSearching;
      versus::detail::NoteLeaderSearch(std::move(search));
      if (searching) {
        // Repeats every second for as long as the leader searches, so the callback has to cope
        // with a view that is already open.
        if (!g_leader_search.hidden && open_view) open_view();
      } else {
        // Hiding lasts for one leader search only; the next one may open the view again.
        g_leader_search.hidden = false;
      }
    }
  }).detach();
}

// Does not wait for the thread, which notices at its next check, normally within the one-second
// sleep.
void StopPartySearchFollower() {
  g_follower_running = false;
  ++g_follower_generation;
}

// A watching menu takes its game from the leader's modes and ignores the game argument; the rows
// then follow from that game.
VersusOnlineMenu::VersusOnlineMenu(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                                   input::PlayerAssignment* assignment, std::uint32_t language, ImFont* title_font,
                                   ImFont* body_font, VersusOnlineMenu** owner, bool watching, OnlineGame game,
                                   Clock clock)
    : MenuDialog(drawer, input, assignment, language, title_font, body_font, owner, std::move(clock)),
      watching_(watching),
      game_(watching ? versus::GameOfModes(PartySearchNow(nullptr).modes) : game),
      rows_(versus::OfferedModes(game_)),
      screen_since_(opened_) {
  vastrel::RefreshIdentity();
  versus::LoadMarked();
  // These games cannot toggle marks, since Update accepts the mark button only for versus. Their
  // mode is marked here so that Search finds one.
  if (game_ != OnlineGame::kVersus)
    for (int mode : rows_) g_marked[mode] = true;
  // A menu reopened while a search still runs goes straight back to it instead of offering a new
  // choice.
  if (g_search_running || watching_) screen_ = Screen::kSearching;
  // A waiting notice takes precedence over the searching screen. A watching menu does not take it,
  // so it stays for the player's own menu.
  if (!watching_) {
    if (const char* notice = online::TakeOnlineMenuNotice()) {
      error_ = notice;
      screen_ = Screen::kError;
    }
  }
  online::PlayMenuSound(MenuSound::kOpen);
}

VersusOnlineMenu::~VersusOnlineMenu() = default;

void VersusOnlineMenu::OnClose() {
  // Closing from the ready screen must not cancel, because the match is already decided there. A
  // watching menu shows the leader's search and has none of its own to stop.
  if (screen_ == Screen::kSearching && !watching_) CancelSearch();
  MenuDialog::OnClose();
}

// Screen changes after construction go through here, because the ready countdown, the watching
// view's grace time and the player cells' fade-in all count from screen_since_.
void VersusOnlineMenu::SetScreen(Screen screen) {
  screen_ = screen;
  screen_since_ = Now();
}

double VersusOnlineMenu::SinceScreen() const { return std::chrono::duration<double>(Now() - screen_since_).count(); }

// A default TimePoint means the warning was never raised; without that test it would be taken for
// a real moment.
bool VersusOnlineMenu::NoModeShown() const {
  return no_mode_since_ != TimePoint{} &&
         std::chrono::duration<double>(Now() - no_mode_since_).count() < versus::kNoModeSeconds;
}

// Rounds up and stops at 1: with 2.3 seconds left it shows 3, with 0.4 it shows 1, and it never
// shows 0 in the last frame before closing.
int VersusOnlineMenu::ReadyCountdown() const {
  return std::max(static_cast<int>(std::ceil(versus::kReadySeconds - SinceScreen())), 1);
}

// Serves both the first search and the retry from the error screen. With no row marked it raises
// the timed warning and leaves the screen as it is.
void VersusOnlineMenu::Search() {
  const bool any = std::any_of(rows_.begin(), rows_.end(), [](int mode) { return g_marked[mode]; });
  if (!any) {
    no_mode_since_ = Now();
    online::PlayMenuSound(MenuSound::kBack);
    return;
  }
  online::PlayMenuSound(MenuSound::kAccept);
  if (!vastrel::LiveSignedIn()) {
    // Draw compares this text to choose its help, so the two spellings must match.
    error_ = "signed_out";
    SetScreen(Screen::kError);
    return;
  }
  StartSearch(game_);
  SetScreen(Screen::kSearching);
}

// Handles one frame's input and polls for progress. A watching menu follows the leader's state
// alone and never reaches the switch, so it can neither start nor cancel a search.
void VersusOnlineMenu::Update(const Presses& presses) {
  if (watching_) {
    if (screen_ == Screen::kReady) {
      if (SinceScreen() >= versus::kReadySeconds) Close();
      return;
    }
    const vastrel::PartySearch search = PartySearchNow(nullptr);
    const vastrel::Status status = vastrel::GetStatus();
    // Being in a match counts as found too, since the one-second polling can miss the short found
    // state.
    if (search.state == vastrel::PartySearchState::kFound || status.in_match) {
      online::PlayMenuSound(MenuSound::kAccept);
      SetScreen(Screen::kReady);
      return;
    }
    if (presses.back) {
      online::PlayMenuSound(MenuSound::kBack);
      // Keeps the follower from reopening the view a second later while the leader is still
      // searching.
      g_leader_search.hidden = true;
      closing_ = true;
      return;
    }
    // The two seconds span at least one normal polling interval, so a momentary idle state right
    // after opening does not close the view.
    if (search.state == vastrel::PartySearchState::kIdle && SinceScreen() >= 2.0) Close();
    return;
  }
  // At most one action is taken per frame; in the choose screen back wins over accept, then stats,
  // mark and movement.
  switch (screen_) {
    case Screen::kChoose:
      if (presses.back) {
        online::PlayMenuSound(MenuSound::kBack);
        closing_ = true;
      } else if (presses.accept) {
        Search();
      } else if (presses.stats) {
        online::PlayMenuSound(MenuSound::kAccept);
        online::RequestJournal();
        closing_ = true;
      } else if (presses.mark && game_ == OnlineGame::kVersus) {
        online::PlayMenuSound(MenuSound::kAccept);
        g_marked[rows_[focus_]] = !g_marked[rows_[focus_]];
        versus::SaveMarked();
      } else if (presses.move != 0 && rows_.size() >= 2) {
        online::PlayMenuSound(presses.move < 0 ? MenuSound::kUp : MenuSound::kDown);
        const int rows = static_cast<int>(rows_.size());
        // Adding the row count keeps the sum from going negative: with 6 rows, up from row 0 gives
        // (0 + 6 - 1) % 6 = 5, and down from row 5 gives 12 % 6 = 0.
        focus_ = (focus_ + rows + presses.move) % rows;
      }
      break;
    case Screen::kSearching:
      if (presses.back) {
        online::PlayMenuSound(MenuSound::kBack);
        CancelSearch();
        SetScreen(Screen::kChoose);
      } else {
        // The worker reads the same status and makes the request; this branch only changes what
        // the player sees.
        const vastrel::SearchStatus status = vastrel::GetSearchStatus();
        if (status.phase == vastrel::SearchPhase::kHost || status.phase == vastrel::SearchPhase::kJoin) {
          online::PlayMenuSound(MenuSound::kAccept);
          SetScreen(Screen::kReady);
        } else if (status.phase == vastrel::SearchPhase::kFailed) {
          error_ = status.error;
          SetScreen(Screen::kError);
        }
      }
      break;
    case Screen::kReady:
      if (SinceScreen() >= versus::kReadySeconds) Close();
      break;
    case Screen::kError:
      if (presses.back) {
        online::PlayMenuSound(MenuSound::kBack);
        SetScreen(Screen::kChoose);
      } else if (presses.accept && !g_search_running) {
        // Reached only after the previous worker has ended. StartSearch would ignore the call
        // before that, and the searching screen would show the old failure again.
        Search();
      }
      break;
  }
}

// Merges the pads and the keyboard into one set of presses. Movement is a single step of -1 or 1:
// down beats up on one pad, a later pad overrides an earlier one, and the keyboard, read last,
// overrides them all.
VersusOnlineMenu::Presses VersusOnlineMenu::ReadInput() {
  Presses presses;
  for (const auto& pad :
       online::ReadPads(input_, assignment_->Slots(), previous_buttons_, online::kStickVertical, &last_input_)) {
    const std::uint16_t p = pad.pressed;
    if (p & (online::kUp | online::kDown)) presses.move = p & online::kDown ? 1 : -1;
    if (p & online::kA) presses.accept = true;
    if (p & online::kX) presses.mark = true;
    if (p & online::kY) presses.stats = true;
    if (p & online::kB) presses.back = true;
  }
  last_input_.NoteKeyboard();
  if (online::KeyPressed(SDL_SCANCODE_UP) || online::KeyPressed(SDL_SCANCODE_W)) presses.move = -1;
  if (online::KeyPressed(SDL_SCANCODE_DOWN) || online::KeyPressed(SDL_SCANCODE_S)) presses.move = 1;
  if (online::KeyPressed(SDL_SCANCODE_RETURN) || online::KeyPressed(SDL_SCANCODE_KP_ENTER)) presses.accept = true;
  if (online::KeyPressed(SDL_SCANCODE_SPACE)) presses.mark = true;
  if (online::KeyPressed(SDL_SCANCODE_TAB)) presses.stats = true;
  if (online::KeyPressed(SDL_SCANCODE_ESCAPE)) presses.back = true;
  return presses;
}

void VersusOnlineMenu::OnDraw(ImGuiIO& io) {
  if (!StaysOpen()) return;
  Update(ReadInput());
  // Update may have just closed the menu, in which case this frame is not drawn.
  if (closing_ || close_requested()) return;
  Draw(io);
}

// Paints the current screen without changing the menu's state. Positions are given on a 1280 by
// 720 page and scaled by u, so a number passed to at() is in page units while one multiplied by u
// is in pixels.
void VersusOnlineMenu::Draw(ImGuiIO& io) {
  using namespace kitobj028;
  using versus::DrawDashedRect;
  using versus::DrawDiamond;
  using versus::DrawEmblem;
  using versus::DrawVastreliano;
  using versus::Mix;
  constexpr float kPi = 3.14159265f;
  const auto texts = LocalizedTexts(language_);
  const bool versus = game_ == OnlineGame::kVersus;
  const auto game_texts = versus_texts::LocalizedGameTexts(language_, game_ == OnlineGame::kWaves);
  ImFont* title_font = title_font_ ? title_font_ : ImGui::GetFont();
  ImFont* body_font = body_font_ ? body_font_ : ImGui::GetFont();
  // The largest 16:9 page that fits, centred. On a 1920 by 1200 display h is min(1080, 1200) =
  // 1080, u is 1.5 and the origin is (0, 60), so at(64, 44) lands on (96, 126).
  const float h = std::min(io.DisplaySize.x * 9 / 16, io.DisplaySize.y);
  const float u = h / 720;
  const ImVec2 origin((io.DisplaySize.x - 16 * h / 9) / 2, (io.DisplaySize.y - h) / 2);
  auto at = [&](float x, float y) { return ImVec2(origin.x + x * u, origin.y + y * u); };
  const float t = std::chrono::duration<float>(Now() - opened_).count();
  const float fade = std::min(t / 0.18f, 1.0f);
  // Scales an alpha by the opening fade: 0.09 seconds in, half of the 0.18, a(255) gives 127.
  auto a = [&](float x) { return static_cast<int>(fade * x); };
  // The colour must leave its top byte zero, because the alpha is merged in with an or. In ImGui's
  // default packing the lowest byte is red, so these constants read blue, green, red.
  auto rgb = [&](ImU32 color, int alpha) { return (static_cast<ImU32>(alpha) << 24) | color; };
  auto width_of = [](ImFont* font, float size, const char* text) { return font->CalcTextSizeA(size, FLT_MAX, 0, text).x; };
  ImDrawList* dl = ImGui::GetForegroundDrawList();

  dl->AddRectFilled(ImVec2(0, 0), io.DisplaySize, rgb(0x090706, a(248)));
  // The toothed wheel turns while searching.
  versus::DrawToothedWheel(dl, at(1250, 610), 170 * u, rgb(0x1F1B18, a(255)),
                           screen_ == Screen::kSearching ? 0.25f * t : 0);
  const ImVec2 vein1[] = {at(0, 610), at(240, 540), at(350, 575), at(560, 495), at(740, 525), at(1280, 420)};
  const ImVec2 vein2[] = {at(0, 655), at(190, 615), at(390, 640), at(610, 580), at(810, 600), at(1280, 540)};
  dl->AddPolyline(vein1, 6, Accent(a(80)), 0, 1.6f * u);
  dl->AddPolyline(vein2, 6, Accent(a(34)), 0, 1.2f * u);
  // The two branches start on points of vein1, (350, 575) and (740, 525), and have to move along
  // with them.
  dl->AddLine(at(350, 575), at(400, 680), Accent(a(40)), u);
  dl->AddLine(at(740, 525), at(790, 680), Accent(a(40)), u);
  dl->AddRectFilled(at(0, 0), at(1280, 4), Accent(a(220)));

  std::string title = versus ? texts.title : game_texts.title;
  std::string subtitle = versus ? texts.subtitle : game_texts.subtitle;
  std::int64_t received = 0;
  // Copied once per frame, so the subtitle, the player list and the clock all describe the same
  // moment.
  const vastrel::PartySearch party = watching_ ? PartySearchNow(&received) : vastrel::PartySearch{};
  if (screen_ == Screen::kSearching) {
    title = texts.searching;
    subtitle = watching_ ? std::string(texts.leader_searches) + " · " + versus::ModesLine(language_, party.modes)
                         : versus::ModesLine(language_, versus::MarkedModes(game_));
  } else if (screen_ == Screen::kReady) {
    title = texts.ready_title;
    subtitle = texts.ready_subtitle;
  } else if (screen_ == Screen::kError) {
    title = texts.error_title;
    subtitle.clear();
  }
  versus::AddSpacedText(dl, body_font, 12 * u, at(64, 44), TextFaint(a(255)), versus ? texts.section : game_texts.section,
                        2.4f * u);
  versus::AddSpacedText(dl, title_font, 36 * u, at(64, 62), Text(a(255)), title, 3 * u);
  if (!subtitle.empty())
    dl->AddText(body_font, 14 * u, at(64, 106), TextDim(a(255)), Fit(body_font, 14 * u, subtitle, 640 * u).c_str());
  dl->AddRectFilled(at(64, 132), at(128, 135), Accent(a(255)));

  const vastrel::Identity identity = vastrel::GetIdentity();
  std::string me;
  if (identity.known) {
    // Kept at full length, because it is compared with whole player entries further down; only the
    // drawn gamertag is shortened.
    me = identity.gamertag + "#" + std::to_string(identity.tag);
    const std::string tag = "#" + std::to_string(identity.tag);
    const float tw = width_of(title_font, 16 * u, tag.c_str());
    const std::string gamertag = Fit(title_font, 16 * u, identity.gamertag, 360 * u);
    const float nw = width_of(title_font, 16 * u, gamertag.c_str());
    const ImVec2 right = at(1216, 50);
    // Laid out from the right edge: 18 units for the diamond, then the tag, then the name to its
    // left. A long name is shortened while the tag stays whole.
    dl->AddText(title_font, 16 * u, ImVec2(right.x - tw - nw - 18 * u, right.y), Text(a(255)), gamertag.c_str());
    dl->AddText(title_font, 16 * u, ImVec2(right.x - tw - 18 * u, right.y), Accent(a(255)), tag.c_str());
    DrawDiamond(dl, ImVec2(right.x - 5 * u, right.y + 9 * u), 4.5f * u, true, Ok(a(255)), u);
  }

  const auto slots = assignment_->Slots();
  const rex::input::DeviceInfo* pad = online::GlyphPad(last_input_, slots, false);
  dl->AddRectFilled(at(0, 680), at(1280, 720), rgb(0x100E0D, a(240)));
  dl->AddLine(at(0, 680), at(1280, 680), SteelLine(a(255)), u);
  ImVec2 cursor = at(64, 692);
  // Draws one key glyph with its label and moves the cursor on, so the order of the calls is the
  // order on screen. 0 is confirm, 1 cancel, 2 mark (X or Space) and 3 stats (Y or Tab); a null
  // pad selects the keyboard glyphs.
  auto hint = [&](int which, const char* label) {
    float w = 0;
    if (which == 0) {
      w = DrawConfirmGlyph(dl, title_font, cursor, u, pad, texts.enter, a(255));
    } else if (which == 1) {
      w = DrawCancelGlyph(dl, title_font, cursor, u, pad, "Esc", a(255));
    } else if (pad) {
      w = DrawPadGlyph(dl, title_font, ImVec2(cursor.x + 8 * u, cursor.y + 8 * u), 16 * u, LookOf(*pad),
                       which == 2 ? rex::input::PadControl::kX : rex::input::PadControl::kY, a(255), u);
    } else {
      w = DrawConfirmGlyph(dl, title_font, cursor, u, nullptr, which == 2 ? texts.space : "Tab", a(255));
    }
    cursor.x += w + 6 * u;
    AddTextMiddleLeft(dl, body_font, 13 * u, ImVec2(cursor.x, cursor.y + 8 * u), Text(a(255)), label);
    cursor.x += width_of(body_font, 13 * u, label) + 26 * u;
  };

  if (screen_ == Screen::kChoose) {
    {
      const ImVec2 min = at(64, 196), max = at(504, 300);
      DrawCutPanel(dl, min, max, 12 * u, rgb(0x0F1A1F, a(250)), Accent(a(230)), 1.6f * u);
      dl->AddRectFilled(ImVec2(min.x + u, min.y + 12 * u), ImVec2(min.x + 4 * u, max.y - u), Accent(a(255)));
      versus::AddSpacedText(dl, body_font, 11 * u, ImVec2(min.x + 22 * u, min.y + 14 * u), Accent(a(255)),
                            texts.standard_tag, 1.8f * u);
      versus::AddSpacedText(dl, title_font, 30 * u, ImVec2(min.x + 22 * u, min.y + 30 * u), Text(a(255)), texts.standard,
                            2.4f * u);
      dl->AddText(body_font, 12.5f * u, ImVec2(min.x + 22 * u, min.y + 72 * u), TextDim(a(255)),
                  Fit(body_font, 12.5f * u, texts.standard_help, 400 * u).c_str());
    }
    if (versus) {
      const ImVec2 min = at(64, 314), max = at(504, 398);
      DrawCutPanel(dl, min, max, 12 * u, PanelSolid(a(150)), SteelLine(a(150)), u);
      versus::AddSpacedText(dl, title_font, 24 * u, ImVec2(min.x + 22 * u, min.y + 14 * u), TextFaint(a(255)),
                            texts.ranked, 2 * u);
      // With a null draw list the text is only measured. The box takes that width plus 34 units
      // from the panel's right edge, of which 18 are margin and 8 lie on each side of the text.
      const float w = versus::AddSpacedText(nullptr, body_font, 10.5f * u, ImVec2(), 0, texts.coming_soon, 1.6f * u);
      const ImVec2 bmin(max.x - w - 34 * u, min.y + 18 * u);
      dl->AddRect(bmin, ImVec2(max.x - 18 * u, min.y + 38 * u), TextFaint(a(255)), 0, 0, u);
      versus::AddSpacedText(dl, body_font, 10.5f * u, ImVec2(bmin.x + 8 * u, bmin.y + 4 * u), TextFaint(a(255)),
                            texts.coming_soon, 1.6f * u);
      dl->AddText(body_font, 12.5f * u, ImVec2(min.x + 22 * u, min.y + 52 * u), TextFaint(a(220)), texts.ranked_help);
    }
    const int rows = static_cast<int>(rows_.size());
    const ImVec2 min = at(560, 196);
    // Grows with the rows: 46 units of header, 42 per row and 10 below, so six rows make 308 units
    // and end at 504.
    const ImVec2 max(at(1216, 0).x, min.y + 46 * u + rows * 42 * u + 10 * u);
    DrawCutPanel(dl, min, max, 12 * u, PanelSolid(a(245)), SteelLine(a(255)), u);
    versus::AddSpacedText(dl, body_font, 11 * u, ImVec2(min.x + 22 * u, min.y + 16 * u), TextDim(a(255)),
                          texts.modes_label, 1.8f * u);
    for (int r = 0; r < rows; ++r) {
      const int mode = rows_[r];
      const ImVec2 rmin(min.x + 10 * u, min.y + 44 * u + r * 42 * u);
      const ImVec2 rmax(max.x - 10 * u, rmin.y + 38 * u);
      const float middle = (rmin.y + rmax.y) / 2;
      const bool focused = r == focus_;
      if (focused) {
        dl->AddRectFilled(rmin, rmax, rgb(0x0F1A1F, a(255)));
        dl->AddRectFilled(rmin, ImVec2(rmin.x + 3 * u, rmax.y), Accent(a(255)));
      }
      DrawDiamond(dl, ImVec2(rmin.x + 24 * u, middle), 6 * u, g_marked[mode],
                  g_marked[mode] ? Accent(a(255)) : TextFaint(a(255)), 1.5f * u);
      AddTextMiddleLeft(dl, title_font, 16 * u, ImVec2(rmin.x + 44 * u, middle),
                        focused ? Accent(a(255)) : g_marked[mode] ? Text(a(255)) : TextDim(a(255)),
                        ModeName(texts, language_, mode));
    }
    // The warning takes the place of the focused mode's help for as long as it lasts.
    if (NoModeShown()) {
      dl->AddText(body_font, 13 * u, ImVec2(min.x + 12 * u, max.y + 12 * u), ErrorText(a(255)), texts.no_mode);
    } else if (focus_ < rows) {
      dl->AddRectFilled(ImVec2(min.x, max.y + 13 * u), ImVec2(min.x + 3 * u, max.y + 46 * u), Accent(a(200)));
      dl->AddText(body_font, 13.5f * u, ImVec2(min.x + 12 * u, max.y + 12 * u), TextDim(a(255)),
                  ModeHelp(texts, language_, rows_[focus_]), nullptr, max.x - min.x - 24 * u);
    }
    hint(0, texts.search);
    if (versus) hint(2, texts.mark);
    hint(3, texts.stats);
    hint(1, texts.back);
  } else if (screen_ == Screen::kSearching || screen_ == Screen::kReady) {
    const bool ready = screen_ == Screen::kReady;
    const vastrel::SearchStatus status = vastrel::GetSearchStatus();
    std::vector<std::string> players = watching_ ? party.players : status.players;
    // Before any player list arrives the player stands alone in it, provided the identity is
    // known.
    if (players.empty() && !me.empty()) players = {me};
    const std::vector<std::string>& party_list = watching_ ? party.party : status.party;
    const int places = versus ? versus::kMatchPlaces : 5;
    const int count = static_cast<int>(players.size());
    if (!ready) {
      const ImVec2 c = at(170, 330);
      const float r = 95 * u;
      dl->AddCircleFilled(c, r, rgb(0x13110F, a(255)), 64);
      dl->AddCircle(c, r, SteelLine(a(255)), 64, u);
      dl->AddCircle(c, 0.66f * r, Steel(a(255)), 64, u);
      dl->AddCircle(c, 0.33f * r, Steel(a(255)), 64, u);
      dl->AddLine(ImVec2(c.x - r, c.y), ImVec2(c.x + r, c.y), Steel(a(255)), u);
      dl->AddLine(ImVec2(c.x, c.y - r), ImVec2(c.x, c.y + r), Steel(a(255)), u);
      // 2.1 radians per second, about three seconds a turn.
      const float sweep = 2.1f * t;
      auto rim = [&](float angle) { return ImVec2(c.x + r * std::cos(angle), c.y + r * std::sin(angle)); };
      // Fourteen thin triangles behind the beam form its trail: 0.84 radians in all, with alpha
      // falling from 70 next to the beam to 5 at the end.
      for (int k = 1; k <= 14; ++k)
        dl->AddTriangleFilled(c, rim(sweep - 0.06f * k), rim(sweep - 0.06f * (k - 1)), Accent(a(70 - 5 * (k - 1))));
      dl->AddLine(c, rim(sweep), Accent(a(255)), 2 * u);
      // The players show as glyphs the sweep decodes as it passes.
      const int blips = std::min(count + 5, places);
      // Shows up to five more blips than there are players, but never more than there are places,
      // so the radar is not empty while nobody has been found.
      for (int i = 0; i < blips; ++i) {
        const auto n = static_cast<std::uint32_t>(i);
        // Angle and distance come from hashing the index, so each blip keeps its place from frame
        // to frame. The seeds 2n + 1 and 2n + 2 never coincide; the angle covers nearly a full
        // turn and the distance 0.3 to 0.85 of the radius.
        const float angle = static_cast<float>(Mix(2 * n + 1) % 6283) / 1000;
        const float distance = static_cast<float>(Mix(2 * n + 2) % 1000) * 0.55f / 1000 + 0.3f;
        // How far the beam has turned since it passed the blip, from 0 to just under a full turn.
        // The added 8 pi keeps the argument of fmod positive: sweep 0 and angle 1 give about 5.28,
        // not -1.
        const float since = std::fmod(sweep - angle + 8 * kPi, 2 * kPi);
        // Fades out over 2.6 radians behind the beam. Half that, 1.3, gives light 0.5 and an alpha
        // of 0.61 * 255, or 155; an unlit blip keeps 56.
        const float light = std::max(1 - since / 2.6f, 0.0f);
        const int alpha = static_cast<int>(static_cast<int>((light * 0.78f + 0.22f) * 255) * fade);
        const ImVec2 p(c.x + std::cos(angle) * distance * r, c.y + std::sin(angle) * distance * r);
        // Above 0.35, for roughly 0.8 seconds after the beam passes, the blip holds its own fixed
        // glyph; otherwise it changes nine times a second.
        if (light > 0.35f) {
          DrawVastreliano(dl, static_cast<int>(Mix(n + 97) % 20), p, 17 * u, Accent(alpha), 1.6f * u);
        } else {
          DrawVastreliano(dl, static_cast<int>(Mix(static_cast<std::uint32_t>(9 * t) + 131 * n) % 20), p, 14 * u,
                          TextFaint(alpha), 1.1f * u);
        }
      }
      std::int64_t seconds = 0;
      if (watching_) {
        // Adds the local time since receipt to the reported duration, so the clock runs on between
        // polls without comparing the clocks of two machines.
        seconds = party.searching_ms / 1000 + (received ? (NowTicks() - received) / 1000000000 : 0);
      } else if (g_search_started) {
        seconds = (NowTicks() - g_search_started) / 1000000000;
      }
      char clock[32];
      std::snprintf(clock, sizeof clock, "%d:%02d", static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
      AddTextCentered(dl, rex::ui::FontForSize(title_font, 30 * u), 30 * u, ImVec2(c.x, c.y + r + 34 * u), Text(a(255)), clock);
    }
    const float left = ready ? 64 : 330;
    const float width = ready ? 1152 : 886;
    const float right = left + width;
    // 4 lies past the last step and shows all of them as done. An idle own search is at step 0, a
    // lone player at 1 and several at 2; step 3 never becomes the current one.
    const int step = ready ? 4 : (!watching_ && status.phase == vastrel::SearchPhase::kIdle) ? 0 : (count > 1 ? 2 : 1);
    // The steps, their labels in cipher text until reached.
    float x = left;
    for (int i = 0; i < 4; ++i) {
      const ImVec2 d = at(x + 5, 196 + 8);
      const ImU32 color =
          i < step    ? Ok(a(255))
          : i == step ? Accent(static_cast<int>(static_cast<int>(((std::sin(6 * t) * 0.5f + 0.5f) * 0.65f + 0.35f) * 255) * fade))
                      : SteelLine(a(255));
      DrawDiamond(dl, d, 5 * u, i <= step, color, 1.4f * u);
      // Finished steps are plain text, the current one flickers, and a later one shows about an
      // eighth of its characters plainly.
      const float reveal = i < step ? 1.0f : i == step ? -1.0f : 0.12f;
      // The width comes back in pixels and is divided by u, because x counts in page units.
      const float label = versus::DrawCipherText(dl, title_font, 12 * u, at(x + 16, 196),
                                                 i > step ? TextFaint(a(255)) : Text(a(255)), texts.steps[i], i, reveal,
                                                 t, u) / u;
      const float after = x + 16 + label + 10;
      if (i < 3) {
        // Shares the remaining width among the lines still to come, keeping 76 units for each
        // label and at least 14 for the line. With right at 1216 and after at 416, the first line
        // is 800 / 3 - 76, about 190 units.
        const float length = std::max((right - after) / (3 - i) - 76, 14.0f);
        dl->AddLine(at(after, 196 + 8), at(after + length, 196 + 8), i < step ? Ok(a(200)) : SteelLine(a(255)), u);
        x = after + length + 10;
      }
    }
    const int columns = ready ? 3 : 2;
    const float cell_w = (width - (columns - 1) * 8) / columns;
    // -1 means the search is still on and free places are drawn. On the ready screen it is the
    // number of bots that fill a versus match up to ten, 0 for the other games.
    const int bots = ready && versus ? std::max(10 - count, 0) : (ready ? 0 : -1);
    const int shown = std::min(count, places);
    // While searching, every place gets a cell. When ready, only the players shown do, plus a
    // single cell that stands for all the bots together.
    const int cells = bots < 0 ? places : shown + (bots > 0 ? 1 : 0);
    for (int i = 0; i < cells; ++i) {
      // Fills row by row: with two 439-unit columns from 330, cell 3 sits in column 1 of row 1, at
      // (777, 278).
      const ImVec2 cmin = at(left + (i % columns) * (cell_w + 8), 230 + (i / columns) * 48);
      const ImVec2 cmax(cmin.x + cell_w * u, cmin.y + 40 * u);
      const ImVec2 middle((cmin.x + cmax.x) / 2, (cmin.y + cmax.y) / 2);
      if (i < shown) {
        // Each cell starts 0.06 seconds after the one before and takes 0.3 to appear, so cell 5
        // runs from 0.3 to 0.6. It counts from the screen change, so a player who joins later is
        // there at once.
        const float appear = std::clamp((static_cast<float>(SinceScreen()) - 0.06f * i) / 0.3f, 0.0f, 1.0f);
        const int alpha = static_cast<int>(static_cast<int>(appear * 255) * fade);
        DrawCutPanel(dl, cmin, cmax, 8 * u, PanelSolid(alpha), SteelLine(alpha), u);
        const std::string& player = players[i];
        // The last '#' separates the tag, so one inside the name does no harm. Without any, the
        // whole entry is the name and no tag is drawn.
        const std::size_t hash = player.rfind('#');
        const std::string name = player.substr(0, hash);
        const bool mine = player == me;
        const bool in_party = std::find(party_list.begin(), party_list.end(), player) != party_list.end();
        // The player's own colour wins over the party colour, which wins over the one for
        // strangers.
        const ImU32 emblem = mine ? Accent(alpha) : in_party ? rgb(0xFFCD96, alpha) : TextDim(alpha);
        DrawEmblem(dl, ImVec2(cmin.x + 22 * u, middle.y), 20 * u, emblem, 1.3f * u);
        const std::string fitted = Fit(title_font, 15 * u, name, (cell_w - 110) * u);
        dl->AddText(title_font, 15 * u, ImVec2(cmin.x + 42 * u, cmin.y + 11 * u), in_party && !mine ? emblem : Text(alpha),
                    fitted.c_str());
        if (hash != std::string::npos)
          dl->AddText(title_font, 15 * u, ImVec2(cmin.x + 42 * u + width_of(title_font, 15 * u, fitted.c_str()), cmin.y + 11 * u),
                      TextFaint(alpha), player.c_str() + hash);
      } else if (bots > 0) {
        DrawDashedRect(dl, cmin, cmax, SteelLine(a(255)), 5 * u, u);
        AddTextCentered(dl, title_font, 13 * u, middle, TextFaint(a(255)), online::FormatNumber(texts.bots, bots, 48).c_str());
      } else {
        DrawDashedRect(dl, cmin, cmax, SteelLine(a(255)), 5 * u, u);
        // Swings between 0.3 and 1; the 0.7 per index makes the pulse travel across the cells
        // instead of blinking them together.
        const float pulse = (std::sin(0.7f * i + 3.6f * t) * 0.5f + 0.5f) * 0.7f + 0.3f;
        // Every 4.5 s, from its own phase, a scan crosses the free place.
        const float phase = static_cast<float>(Mix(static_cast<std::uint32_t>(i) + 11) % 4500) / 1000;
        const float scan = std::fmod(t + phase, 4.5f);
        float dim = 1;
        if (scan < 2.4f) {
          dl->PushClipRect(cmin, cmax, true);
          // Crosses from 70 units left of the cell to 70 right of it in 1.4 seconds. The last
          // glyph trails by 32 units and the glow by 40, so both have left the cell by then; the
          // clip hides whatever lies outside it.
          const float edge = cmin.x - 70 * u + (scan / 1.4f) * (cmax.x - cmin.x + 140 * u);
          dl->AddRectFilledMultiColor(ImVec2(edge - 40 * u, cmin.y), ImVec2(edge, cmax.y), Accent(0), Accent(a(60)),
                                      Accent(a(60)), Accent(0));
          dl->AddLine(ImVec2(edge, cmin.y + 2 * u), ImVec2(edge, cmax.y - 2 * u), Accent(a(110)), u);
          for (int k = 0; k < 3; ++k)
            DrawVastreliano(dl, static_cast<int>(Mix(static_cast<std::uint32_t>(i * 3 + k) + 29) % 20),
                            ImVec2(edge - (10 + 11 * k) * u, middle.y + (k - 1) * 9 * u), 8 * u, Accent(a(235)), 1.1f * u);
          // Closes the clip pushed above; left open, it would also cut off the cells drawn after
          // this one.
          dl->PopClipRect();
          // The label fades under the passing front.
          if (scan < 1.4f) dim = 0.35f + 0.65f * std::min(std::fabs(edge - middle.x) / (60 * u), 1.0f);
        }
        AddTextCentered(dl, body_font, 13 * u, middle,
                        TextFaint(static_cast<int>(static_cast<int>(pulse * dim * 255) * fade)), texts.free_place);
      }
    }
    if (!ready) {
      dl->AddText(body_font, 12 * u, at(left, 470), TextFaint(a(255)),
                  online::FormatNumbers(versus ? texts.found : game_texts.found, std::min(count, places), places).c_str());
      hint(1, watching_ ? texts.hide : texts.cancel);
    } else {
      dl->AddText(rex::ui::FontForSize(title_font, 54 * u), 54 * u, at(64, 470), Accent(a(255)),
                  std::to_string(ReadyCountdown()).c_str());
      dl->AddText(title_font, 17 * u, at(118, 478), Text(a(255)), texts.entering);
      dl->AddText(body_font, 13 * u, at(118, 502), TextFaint(a(255)), texts.entering_help);
    }
  } else {
    const ImVec2 min = at(360, 250);
    const ImVec2 max = at(920, 410);
    DrawCutPanel(dl, min, max, 12 * u, rgb(0x16141A, a(250)), SteelLine(a(255)), u);
    dl->AddRectFilled(ImVec2(min.x + u, min.y + 12 * u), ImVec2(min.x + 4 * u, max.y - u), ErrorText(a(255)));
    DrawEmblem(dl, ImVec2(min.x + 46 * u, min.y + 48 * u), 34 * u, ErrorText(a(255)), 1.6f * u);
    // The first two flags only choose the help text: a signed-out player still gets the general
    // heading for an unreachable service, as does an error code not listed here.
    const bool signed_out = error_ == "signed_out" || error_ == "no_account" || error_ == "unauthorized";
    const bool too_big = error_ == "party_too_big";
    const bool notice = error_ == "room_closed" || error_ == "join_failed";
    // Any code other than "room_closed" picks the join texts here, but they are used only when
    // notice is true.
    const auto notice_texts = error_ == "room_closed" ? versus_texts::LocalizedRoomClosedTexts(language_)
                                                      : versus_texts::LocalizedJoinFailedTexts(language_);
    const char* heading = too_big ? texts.party_too_big : notice ? notice_texts.title : texts.unreachable;
    const char* help = too_big     ? texts.party_too_big_help
                       : notice    ? notice_texts.help
                       : signed_out ? texts.signed_out_help
                                    : texts.unreachable_help;
    dl->AddText(title_font, 22 * u, ImVec2(min.x + 80 * u, min.y + 30 * u), ErrorText(a(255)), heading);
    dl->AddText(body_font, 14 * u, ImVec2(min.x + 80 * u, min.y + 64 * u), TextDim(a(255)), help, nullptr,
                max.x - min.x - 110 * u);
    hint(0, texts.retry);
    hint(1, texts.back);
  }
}

}  // namespace tolva
