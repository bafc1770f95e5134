/*
 * Opens the online dialogs on the UI thread, whichever way they are asked for: the key bind, a
 * debug command, the party search or the public openers. Each request becomes a task that creates
 * its dialog only if that dialog's pointer in State is null. The menus and the overlay get the
 * address of their pointer, so that closing one lets it open again. Queued tasks share ownership
 * of State, and one that runs after the destructor finds `alive` false and does nothing.
 */
#include "online/online_dialogs.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <utility>

#include "debug/debug_script.h"
#include "online/connection_menu.h"
#include "online/join_by_code.h"
#include "online/local_coop_menu.h"
#include "online/local_coop_notices.h"
#include "online/menu_input.h"
#include "online/vastrel_notices.h"
#include "online/vastrel_overlay.h"
#include "online/versus_online.h"
#include "rex/system/xam/vastrel.h"
#include "rex/logging.h"
#include "rex/ui/keybinds.h"

#include <SDL2/SDL_keyboard.h>

namespace tolva::online {
namespace vastrel = rex::system::xam::vastrel;

struct OnlineDialogs::State {
  rex::ui::ImGuiDrawer* drawer;
  rex::input::InputSystem* input;
  // Called afresh for each dialog, and its answer may be null, as may the function itself.
  std::function<input::PlayerAssignment*()> assignment;
  PostFn post;
  // Set while a dialog is open; the dialog clears its own when it closes. Only the
  // UI thread touches them.
  VastrelOverlay* overlay = nullptr;
  JoinByCodeMenu* join_by_code = nullptr;
  VersusOnlineMenu* versus = nullptr;
  ConnectionMenu* connection = nullptr;
  LocalCoopMenu* local_coop = nullptr;
  VastrelNotices* notices = nullptr;
  LocalCoopNotices* coop_notices = nullptr;
  // Checked when a task runs, not when it is posted, so that tasks still queued at destruction are
  // dropped.
  std::atomic<bool> alive{true};

  input::PlayerAssignment* Assignment() const { return assignment ? assignment() : nullptr; }
  // `self` must be the shared pointer to this same State: the queued task holds it, which keeps
  // State in memory until the task is gone. Without a post function the work is silently dropped.
  void Post(std::shared_ptr<State> self, std::function<void(State&)> work) {
    if (!post) return;
    post([self = std::move(self), work = std::move(work)] {
      if (self->alive && self->drawer) work(*self);
    });
  }
  // Runs on the UI thread already, reached both from the public opener's task and from the
  // overlay's callback, so it creates the menu directly.
  void OpenJoinByCode() {
    if (join_by_code) return;
    rex::log::core()->info("[Tolva online] Opening the join-by-code menu");
    join_by_code = new JoinByCodeMenu(drawer, input, Assignment(), MenuLanguage(), nullptr, nullptr, &join_by_code);
  }
};

OnlineDialogs::OnlineDialogs(rex::ui::ImGuiDrawer* drawer, rex::input::InputSystem* input,
                             std::function<input::PlayerAssignment*()> assignment, PostFn post)
    : state_(std::make_shared<State>()) {
  state_->drawer = drawer;
  state_->input = input;
  state_->assignment = std::move(assignment);
  state_->post = std::move(post);
  // The notices do not exist yet when the constructor returns, only once this task has run. That
  // is why the other tasks check `notices` for null.
  state_->Post(state_, [](State& s) {
    s.notices = new VastrelNotices(s.drawer, s.input, s.Assignment(), MenuLanguage(), nullptr, nullptr, &s.notices);
    s.coop_notices = new LocalCoopNotices(s.drawer, s.input, s.Assignment(), MenuLanguage(),
                                          vastrel::GetIdentity().gamertag, nullptr, nullptr);
  });
  // The overlay's key; with Shift it accepts the invitation on screen.
  rex::ui::RegisterBind("bind_vastrel_overlay", "F1", "Open the Vastrel overlay; with Shift, accept the invitation shown",
                        [this] {
                          // The callback uses `this`, so the bind must be removed before the
                          // object goes; the destructor does that first.
                          if (SDL_GetModState() & KMOD_SHIFT) {
                            AcceptNotice();
                          } else {
                            OpenOverlay();
                          }
                        });
  // Debug scripts open the menus as the game's own menus would.
  debug_script::RegisterCommand(
      "online", "online overlay|join_by_code|versus [0-2]|connection|local_coop",
      [weak = std::weak_ptr<State>(state_), this](const debug_script::Args& args) -> debug_script::Error {
        const auto state = weak.lock();
        // The weak pointer alone is not enough: a queued task can keep State in memory after this
        // object is gone, so `alive` is checked before `this` is used.
        if (!state || !state->alive) return "the online menus are gone";
        if (args.positional.empty()) return "online needs a menu";
        const std::string& menu = args.positional.front();
        if (menu == "overlay") {
          OpenOverlay();
        } else if (menu == "join_by_code") {
          OpenJoinByCode();
        } else if (menu == "versus") {
          // Text that is not a number reads as 0. "versus 7" passes 7 on, and OpenVersusOnline
          // brings it down to 2.
          OpenVersusOnline(args.positional.size() > 1 ? std::atoi(args.positional[1].c_str()) : 0);
        } else if (menu == "connection") {
          OpenConnection();
        } else if (menu == "local_coop") {
          OpenLocalCoop();
        } else {
          return "online knows overlay, join_by_code, versus, connection and local_coop";
        }
        rex::log::core()->info("[Tolva online] Debug script: opening {}", menu);
        return {};
      });
  // A party member sees the leader's search.
  StartPartySearchFollower([weak = std::weak_ptr<State>(state_)] {
    // Held weakly so that the registered follower does not keep State in memory by itself.
    auto s = weak.lock();
    if (!s) return;
    s->Post(s, [](State& state) {
      if (!state.versus)
        state.versus = new VersusOnlineMenu(state.drawer, state.input, state.Assignment(), MenuLanguage(), nullptr,
                                            nullptr, &state.versus, true, OnlineGame::kVersus);
    });
  });
}

OnlineDialogs::~OnlineDialogs() {
  // The order matters: first the bind and the follower stop bringing new requests, then `alive`
  // turns queued tasks into no-ops, and only then are the dialogs deleted.
  rex::ui::UnregisterBind("bind_vastrel_overlay");
  StopPartySearchFollower();
  state_->alive = false;
  // The exchange empties the pointer before the dialog's destructor runs; deleting a null one does
  // nothing.
  delete std::exchange(state_->overlay, nullptr);
  delete std::exchange(state_->join_by_code, nullptr);
  delete std::exchange(state_->versus, nullptr);
  delete std::exchange(state_->connection, nullptr);
  delete std::exchange(state_->local_coop, nullptr);
  delete state_->notices;
  state_->notices = nullptr;
  delete state_->coop_notices;
  state_->coop_notices = nullptr;
}

// Each opener says so at once, from the thread that asks; the dialog follows on the UI thread.
void OnlineDialogs::OpenOverlay() {
  rex::log::core()->info("[Tolva online] Opening the Vastrel overlay");
  state_->Post(state_, [](State& s) {
    if (s.overlay) return;
    // The page is chosen when the task runs, from the notices as they are then.
    const auto page = s.notices ? s.notices->OverlayPage() : vastrel::OverlayPage::kFriends;
    // Capturing `s` by reference holds because the destructor deletes an open overlay while it
    // still owns State.
    s.overlay = new VastrelOverlay(s.drawer, s.input, s.Assignment(), MenuLanguage(), page, nullptr, nullptr, nullptr,
                                   [&s] { s.OpenJoinByCode(); }, &s.overlay);
  });
}

void OnlineDialogs::OpenJoinByCode() {
  state_->Post(state_, [](State& s) { s.OpenJoinByCode(); });
}

void OnlineDialogs::OpenVersusOnline(int game) {
  rex::log::core()->info("[Tolva online] Opening the versus online menu ({})", game);
  state_->Post(state_, [game](State& s) {
    if (s.versus) return;
    // Clamped before the cast, so the menu gets a value from 0 to 2; -1 opens 0. The log line
    // above shows the number as it was asked for.
    s.versus = new VersusOnlineMenu(s.drawer, s.input, s.Assignment(), MenuLanguage(), nullptr, nullptr, &s.versus,
                                    false, static_cast<OnlineGame>(std::clamp(game, 0, 2)));
  });
}

void OnlineDialogs::OpenConnection() {
  rex::log::core()->info("[Tolva online] Opening the connection menu");
  state_->Post(state_, [](State& s) {
    if (s.connection) return;
    s.connection = new ConnectionMenu(s.drawer, s.input, s.Assignment(), MenuLanguage(), nullptr, nullptr,
                                        &s.connection);
  });
}

void OnlineDialogs::OpenLocalCoop() {
  rex::log::core()->info("[Tolva online] Opening the local co-op menu");
  state_->Post(state_, [](State& s) {
    if (s.local_coop) return;
    s.local_coop = new LocalCoopMenu(s.drawer, s.input, s.Assignment(), MenuLanguage(),
                                       vastrel::GetIdentity().gamertag, nullptr, nullptr, &s.local_coop);
  });
}

void OnlineDialogs::AcceptNotice() {
  state_->Post(state_, [](State& s) {
    // Logs only when AcceptShown reports that it accepted something; a press with no notice up
    // passes quietly.
    if (s.notices && s.notices->AcceptShown()) rex::log::core()->info("[Tolva online] Accepting the invitation shown");
  });
}

}  // namespace tolva::online
