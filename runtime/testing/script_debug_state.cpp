/*
 * Gives tests copies of the debug menu and view state, and puts both back to their defaults,
 * holding the mutex of each while it is touched. A test gets a snapshot, so later changes do not
 * show in it.
 */
#include "testing/script_debug_state.h"

#include <utility>

#include "script/debug_state.h"
#include "script/state.h"

namespace tolva::script::testing {

void ResetDebugMenu() {
  std::lock_guard lock(detail::g_menu_mutex);
  detail::g_menu = {};
}

void ResetDebugView() {
  std::lock_guard lock(detail::g_view_mutex);
  detail::g_view = {};
  g_view_on.store(false);
}

DebugMenuState DebugMenu() {
  std::lock_guard lock(detail::g_menu_mutex);
  return detail::g_menu;
}

void SetDebugMenu(const DebugMenuState& state) {
  std::lock_guard lock(detail::g_menu_mutex);
  detail::g_menu = state;
}

void SetDebugMenuClock(DebugMenuClock clock) {
  // A clock whose `now` is unset counts as empty and selects the real one.
  detail::MenuClock() = clock.now ? std::move(clock) : detail::RealMenuClock();
}

DebugView CurrentDebugView() {
  std::lock_guard lock(detail::g_view_mutex);
  return detail::g_view;
}

void ResetDebugNotes() {
  detail::g_probe_notes = {};
  std::lock_guard lock(detail::g_movies_mutex);
  detail::g_open_movies.clear();
}

}  // namespace tolva::script::testing
