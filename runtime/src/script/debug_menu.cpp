// The front-end menu as a debug script walks it: the game's menu scenes
// cannot be read, so a model follows the guest's cursor moves, steps back
// and choices over the menu patches' definition of every screen, and the
// "menu" commands press the scripted pad and watch the model's counters.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "debug/debug_script.h"
#include "input/input.h"
#include "rex/logging.h"
#include "script/debug.h"
#include "script/debug_state.h"
#include "script/hooks.h"
#include "script/reflection.h"

namespace tolva::script {

// Keeps a model of where the front-end menu stands and drives the real menu by watching how that
// model changes after each scripted button press. Guest calls reach NoteDebugMenuCall, which
// updates the shared g_menu under g_menu_mutex; the commands press the pad and then poll the
// moves, pops or selections counter until it changes. Choosing an option first sets the direction
// in g_menu.press, because cursor notifications are counted only while that is non-zero. The
// commands work on copies of the state, so the lock is not held while they press or sleep.
std::mutex detail::g_menu_mutex;
DebugMenuState detail::g_menu;

DebugMenuClock detail::RealMenuClock() {
  return {[] { return std::chrono::steady_clock::now(); },
          [](std::chrono::steady_clock::duration d) { std::this_thread::sleep_for(d); }};
}

// Handed out by reference from a function-local static, so replacing its two functions changes how
// every wait in these commands runs, without real time passing.
DebugMenuClock& detail::MenuClock() {
  static DebugMenuClock clock = RealMenuClock();
  return clock;
}

namespace {

namespace ds = tolva::debug_script;
using tolva::menu::MenuScreen;

constexpr const char* kMainMenu = "MAINMENUOP_MainMenu";
constexpr const char* kNoScreen = "MAINMENUOP_None";
constexpr double kPressHoldSeconds = 0.06;
constexpr auto kPoll = std::chrono::milliseconds(30);
// Applies to each press, so with three tries a cursor that does not move costs about 3.6 seconds
// before StepTo gives up.
constexpr auto kMoveWait = std::chrono::milliseconds(1200);
constexpr auto kBackWait = std::chrono::milliseconds(1700);
constexpr auto kAfterMove = std::chrono::milliseconds(300);
constexpr int kTries = 3;

using detail::g_menu;
using detail::g_menu_mutex;

using TimePoint = std::chrono::steady_clock::time_point;
using Duration = std::chrono::steady_clock::duration;

DebugMenuClock& Clock() { return detail::MenuClock(); }

// Returns by value, so the lock ends with the call and the caller can read the strings and the
// history while the observer goes on changing g_menu.
DebugMenuState Copy() {
  std::lock_guard lock(g_menu_mutex);
  return g_menu;
}

// Polls `counter` of the model until it differs from `before` or `wait` ends (one last look then).
bool CounterChanged(int DebugMenuState::*counter, int before, Duration wait) {
  TimePoint deadline = Clock().now() + wait;
  while (true) {
    {
      std::lock_guard lock(g_menu_mutex);
      // Any difference ends the wait, so one press that caused two notifications still counts as
      // an answer.
      if (g_menu.*counter != before) return true;
    }
    // Tested after the counter, so even a wait of zero looks at the counter once before giving up.
    if (Clock().now() >= deadline) return false;
    Clock().sleep(kPoll);
  }
}

int Counter(int DebugMenuState::*counter) {
  std::lock_guard lock(g_menu_mutex);
  return g_menu.*counter;
}

// Presses `button` until `counter` moves, up to three times; the pad's refusal ends it.
Error PressUntil(const char* button, int DebugMenuState::*counter, Duration wait, bool& changed) {
  // Read once before the first press, so a slow answer to press one that arrives while press two
  // is awaited still counts as the change.
  int before = Counter(counter);
  changed = false;
  for (int i = 0; i < kTries && !changed; ++i) {
    if (Error e = DebugPressPad(button); !e.empty()) return e;
    changed = CounterChanged(counter, before, wait);
  }
  return {};
}

// Presses from `from` to `to` in `step` direction; -1 when a greyed-out entry lies between.
int Presses(const MenuScreen& screen, int from, int to, int step) {
  int n = static_cast<int>(screen.options.size());
  int count = 0;
  for (int at = from; at != to;) {
    // Adding n before the second remainder keeps the index in range going up: from option 0 of 5,
    // -1 % 5 is -1 in C++, and (-1 + 5) % 5 gives 4.
    at = ((at + step) % n + n) % n;
    ++count;
    // Only entries strictly between the two ends block the way. A greyed-out target is not noticed
    // here; DebugMenuSelect refuses it before asking for the count.
    if (at != to && screen.options[static_cast<std::size_t>(at)].disabled) return -1;
  }
  return count;
}

// The stepping of "menu": at most 2n + 2 presses to bring the cursor to `target`.
Error StepTo(const MenuScreen& screen, const std::string& label, int target, int direction) {
  const char* button = direction > 0 ? "down" : "up";
  // With 5 options this is 12 rounds, so the loop ends even if the cursor keeps jumping over the
  // target. A round in which PressUntil had to press three times still counts as one.
  int limit = 2 * static_cast<int>(screen.options.size()) + 2;
  for (int used = 0;; ++used) {
    // Read back from the model each round instead of being counted here, since one press may have
    // moved the cursor by more than one entry.
    int cursor = Counter(&DebugMenuState::cursor);
    if (cursor == target) return {};
    if (used >= limit) {
      return fmt::format("the cursor does not reach '{}' in {} (it is on option {})", label, screen.identifier,
                         cursor);
    }
    bool moved = false;
    // The moves counter rises only while g_menu.press is non-zero, so the caller has to set the
    // direction before it calls StepTo.
    if (Error e = PressUntil(button, &DebugMenuState::moves, kMoveWait, moved); !e.empty()) return e;
    if (!moved) {
      return fmt::format("the cursor did not move from option {} of {}: is the main menu the screen on top? "
                         "(list_screens)",
                         cursor, screen.identifier);
    }
    Clock().sleep(kAfterMove);
  }
}

}  // namespace

// The result points into `screens` and is valid only while that container lives unchanged, so
// callers keep their own copy for as long as they use it. Null means an unknown identifier.
const MenuScreen* DebugMenuScreen(const MenuScreens& screens, const std::string& identifier) {
  auto it = std::find_if(screens.begin(), screens.end(),
                         [&](const MenuScreen& screen) { return screen.identifier == identifier; });
  return it == screens.end() ? nullptr : &*it;
}

// Takes the model one screen deeper when the option leads to a screen the definition has. An
// option out of range, an empty or "none" target or an unknown one leaves the state untouched. The
// screen being left is pushed to the history before it is overwritten; the cursor is the caller's
// to set.
void DebugMenuAdvance(DebugMenuState& state, const MenuScreens& screens, int option) {
  const MenuScreen* screen = DebugMenuScreen(screens, state.screen);
  if (screen == nullptr || option < 0 || option >= static_cast<int>(screen->options.size())) return;
  const std::string& next = screen->options[static_cast<std::size_t>(option)].next;
  if (next.empty() || next == kNoScreen || DebugMenuScreen(screens, next) == nullptr) return;
  state.history.push_back({state.screen, option});
  state.screen = next;
}

std::string DebugMenuLabels(const MenuScreen& screen) {
  std::string text;
  for (const tolva::menu::MenuOption& option : screen.options) {
    if (!text.empty()) text += ", ";
    text += option.label;
  }
  return text;
}

// A screen the definition lacks gives an empty options list, not an error. The doubled braces are
// fmt's way to write a single one.
std::string DebugMenuJson(const DebugMenuState& state, const MenuScreens& screens) {
  std::string options;
  if (const MenuScreen* screen = DebugMenuScreen(screens, state.screen)) {
    for (const tolva::menu::MenuOption& option : screen->options) {
      if (!options.empty()) options += ", ";
      options += fmt::format("{{\"label\": \"{}\", \"next\": \"{}\", \"disabled\": {}}}", ds::JsonEscape(option.label),
                             ds::JsonEscape(option.next), option.disabled);
    }
  }
  std::string history;
  for (const DebugMenuStep& step : state.history) {
    if (!history.empty()) history += ", ";
    history += fmt::format("{{\"screen\": \"{}\", \"option\": {}}}", step.screen, step.option);
  }
  return fmt::format("{{\"seconds\": {:.1f}, \"screen\": \"{}\", \"cursor\": {}, \"options\": [{}], \"history\": [{}]}}",
                     ds::Seconds(), state.screen, state.cursor, options, history);
}

// Updates the model from three guest functions, two of which must also belong to the front-end
// scene. The dispatcher calls it before the game's own body runs, so the parameters are still as
// passed and the model moves ahead of the game's reaction.
void NoteDebugMenuCall(std::uint8_t* base, std::uint32_t function, std::uint32_t frame) {
  if (!ds::Active()) return;
  std::string name = ObjectName(base, function);
  std::string owner = ObjectName(base, LoadU32(base, function + kObjectOuter));
  std::uint32_t locals = LoadU32(base, frame + kFrameLocals);
  auto param = [&](const char* param_name) -> std::optional<std::uint32_t> {
    std::int32_t at = ParamOffset(base, function, param_name);
    if (at < 0) return std::nullopt;
    return locals + static_cast<std::uint32_t>(at);
  };
  // Fetched before the lock is taken, so g_menu_mutex is not held during the call into the menu
  // patches.
  MenuScreens screens = tolva::menu::MenuScreens();
  std::lock_guard lock(g_menu_mutex);

  if (name == "SelectedIndexChangedNotify") {
    const MenuScreen* screen = DebugMenuScreen(screens, g_menu.screen);
    int n = screen == nullptr ? 0 : static_cast<int>(screen->options.size());
    // The notification is not asked for a direction; that comes from the press a command
    // announced. With no press under way, or a cursor at -1, the model stays as it is.
    if (g_menu.press != 0 && g_menu.cursor >= 0 && n > 0) {
      g_menu.cursor = ((g_menu.cursor + g_menu.press) % n + n) % n;
      ++g_menu.moves;
    }
  } else if (name == "Callback_MenuOptionWasPopped" && owner == "UIScene_FrontEnd") {
    g_menu.screen = kMainMenu;
    g_menu.history.clear();
    if (std::optional<std::uint32_t> at = param("SelectionIndex")) {
      // The guest holds this index as a float, so it is rounded to the nearest integer. Without
      // the parameter the old cursor stays.
      g_menu.cursor = static_cast<int>(std::lround(LoadF32(base, *at)));
    }
    // DebugMenuBack waits for this counter, so a back is confirmed by the guest's callback and not
    // by the press itself.
    ++g_menu.pops;
  } else if (name == "HandleMenuSelection" && owner == "UIScene_FrontEnd") {
    std::optional<std::uint32_t> parent_at = param("ParentScreen");
    std::optional<std::uint32_t> option_at = param("SelectedOption");
    std::optional<std::uint32_t> simulating_at = param("bIsSimulating");
    // Only one byte is read here, while the other two parameters are 32-bit words. Missing
    // parameters become 0, -1 and false, and option -1 makes DebugMenuAdvance do nothing.
    int parent = parent_at ? base[*parent_at] : 0;
    int option = option_at ? static_cast<std::int32_t>(LoadU32(base, *option_at)) : -1;
    bool simulating = simulating_at && LoadU32(base, *simulating_at) != 0;

    // The guest gives the parent screen as a number, the definition as an identifier, so the pairs
    // are learned. A number seen for the first time is tied to the model's current screen; when it
    // comes again, the model is pulled back to that screen if it had drifted.
    auto known = g_menu.numbers.find(parent);
    if (known == g_menu.numbers.end()) {
      g_menu.numbers[parent] = g_menu.screen;
    } else if (known->second != g_menu.screen) {
      g_menu.screen = known->second;
    }
    // A simulated selection still advances the model below, but must not count as a choice, or it
    // would release a command that waits for its own A press.
    if (!simulating) {
      g_menu.last_screen = g_menu.screen;
      g_menu.last_option = option;
      ++g_menu.selections;
    }
    std::string before = g_menu.screen;
    DebugMenuAdvance(g_menu, screens, option);
    if (!simulating && g_menu.screen != before) {
      const MenuScreen* entered = DebugMenuScreen(screens, g_menu.screen);
      // A newly entered screen puts the cursor on its first option. If that one is greyed out, -1
      // marks the position as unknown and DebugMenuSelect refuses to step from there.
      bool first_greyed = entered != nullptr && !entered->options.empty() && entered->options[0].disabled;
      g_menu.cursor = first_greyed ? -1 : 0;
    }
  }
}

// The press is only queued, so an empty error does not show that the game reacted; callers learn
// that from a counter.
Error DebugPressPad(const char* button) {
  return tolva::input::QueueScriptedPadInput({.buttons = {button}, .hold_seconds = kPressHoldSeconds});
}

Error DebugMenuSelect(const Args& args) {
  if (args.positional.empty()) return "menu needs an option's label (list_menu shows them)";
  std::string wanted = Lower(args.positional[0]);
  // Kept for the whole call, because `screen` and `label` below refer into it.
  MenuScreens screens = tolva::menu::MenuScreens();
  if (screens.empty()) return "the main menu's definition is not known (the menus were not patched)";
  DebugMenuState state = Copy();
  const MenuScreen* screen = DebugMenuScreen(screens, state.screen);
  if (screen == nullptr) return "the menu is on '" + state.screen + "', which its definition does not have";

  int target = -1;
  for (std::size_t i = 0; i < screen->options.size(); ++i) {
    // There is no break, so among options with equal labels the last one is taken.
    if (Lower(screen->options[i].label) == wanted) target = static_cast<int>(i);
  }
  if (target < 0) {
    return fmt::format("'{}' is not an option of {} ({})", args.positional[0], screen->identifier,
                       DebugMenuLabels(*screen));
  }
  const std::string& label = screen->options[static_cast<std::size_t>(target)].label;
  if (screen->options[static_cast<std::size_t>(target)].disabled) {
    return fmt::format("'{}' is greyed out in {}", label, screen->identifier);
  }
  if (state.cursor < 0) {
    return fmt::format("where the cursor is on {} is not known (its first option is greyed out): use pad steps here",
                       screen->identifier);
  }
  // From option 1 to 4 of 5 with nothing greyed out, down takes 3 presses and up takes 2, so the
  // cursor goes up. With option 0 greyed out, up is -1 and down is used.
  int down = Presses(*screen, state.cursor, target, +1);
  int up = Presses(*screen, state.cursor, target, -1);
  if (down < 0 && up < 0) {
    return fmt::format("'{}' is behind greyed-out options of {} either way: use pad steps here", label,
                       screen->identifier);
  }
  // A blocked way counts as the largest number, so it loses to any open one; a tie goes down.
  int direction = (up < 0 || static_cast<unsigned>(down) <= static_cast<unsigned>(up)) ? +1 : -1;
  {
    std::lock_guard lock(g_menu_mutex);
    // Set before the first press is queued, since its notification may arrive at once and would be
    // ignored with the direction still at 0.
    g_menu.press = direction;
  }
  Error stepped = StepTo(*screen, label, target, direction);
  {
    std::lock_guard lock(g_menu_mutex);
    // Cleared even when stepping failed, so later cursor notifications are not counted as moves in
    // this direction.
    g_menu.press = 0;
  }
  if (!stepped.empty()) return stepped;

  double timeout = args.GetNumber("timeout", 5);
  bool chosen = false;
  // The timeout covers all tries together: the default of 5 seconds allows about 1.67 seconds for
  // each press of A. A negative value counts as 0.
  auto wait = std::chrono::duration_cast<Duration>(
      std::chrono::duration<double>(std::max(timeout, 0.0) / kTries));
  if (Error e = PressUntil("a", &DebugMenuState::selections, wait, chosen); !e.empty()) return e;
  if (!chosen) return fmt::format("the game reported no choice after A on '{}' of {}", label, screen->identifier);

  DebugMenuState after = Copy();
  // Checked against the recorded choice and not the current screen, because the choice may already
  // have moved the model to the next one.
  if (after.last_screen == screen->identifier && after.last_option == target) {
    if (spdlog::logger* log = rex::log::core()) {
      log->info("[Tolva debug script] Menu: '{}' (option {} of {}) chosen; now on {}", label, target,
                screen->identifier, after.screen);
    }
    return {};
  }
  return fmt::format("the game chose option {} of {} instead of '{}' (option {} of {})", after.last_option,
                     after.last_screen, label, target, screen->identifier);
}

Error DebugMenuBack(const Args&) {
  DebugMenuState state = Copy();
  if (state.history.empty()) {
    return "the menu is on its first screen (" + state.screen + "): nowhere to go back to";
  }
  bool back = false;
  if (Error e = PressUntil("b", &DebugMenuState::pops, kBackWait, back); !e.empty()) return e;
  if (back) return {};
  return "the game reported no back after B: is the main menu the screen on top? (list_screens)";
}

Error DebugListMenu(const Args&) {
  DebugMenuState state = Copy();
  MenuScreens screens = tolva::menu::MenuScreens();
  const MenuScreen* screen = DebugMenuScreen(screens, state.screen);
  if (spdlog::logger* log = rex::log::core()) {
    log->info("[Tolva debug script] Menu: {} with the cursor on option {} ({})", state.screen, state.cursor,
              screen == nullptr ? std::string("not in the definition") : DebugMenuLabels(*screen));
  }
  ds::AddResult("menus", DebugMenuJson(state, screens));
  return {};
}

Error DebugExpectMenu(const Args& args) {
  if (args.positional.empty()) return "expect_menu needs a screen (MainMenu, Campaign, CampaignStandard...)";
  std::string screen = Copy().screen;
  // The word may be any part of the identifier, in either case, so the identifier's prefix can be
  // left out.
  if (Lower(screen).find(Lower(args.positional[0])) != std::string::npos) return {};
  return "the menu is on " + screen + ", not " + args.positional[0];
}

}  // namespace tolva::script
