#pragma once
// Fakes of the hooks and neighbouring services the dispatcher and the call
// hook run: each records its call by name (with its arguments where they
// matter) and answers what the test set.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "input/input.h"
#include "rex/ppc/context.h"
#include "script/hooks.h"
#include "rex/testing/fake_vastrel.h"
#include "script/vastrel.h"

namespace tolva::testing {

struct Fakes {
  std::vector<std::string> calls;
  bool recording = true;  // off for benchmarks
  // Hooks that answer true (by name).
  std::set<std::string, std::less<>> handles;

  bool hosting_system_link = false;
  double seconds_since_activity = 0.0;

  int main_menu_options = -1;
  int main_menu_quit = -1;
  int survival_online = -1;
  int hunt_online = -1;
  int versus_online = -1;
  std::map<int, int> shown_rows;
  std::map<int, std::vector<std::uint32_t>> arranged_psids;
  bool use_graphics_menu = false;
  // (category, row) -> option index
  std::map<std::pair<int, int>, int> pc_options;
  std::set<int> slider_options;
  std::set<int> action_options;
  std::map<int, float> option_values;
  std::map<int, float> stored_values;
  // psid -> what a live change of a port's option answers
  struct LiveChange {
    int row = 0;
    bool rows_changed = false;
  };
  std::map<int, LiveChange> live_changes;
  std::map<int, std::vector<std::u16string>> value_names;
  rex::input::mnk::StartKey held_start_key = rex::input::mnk::StartKey::kNone;

  // Substitute a missing function or skip its call.
  std::uint32_t missing_super_substitute = 0;
  bool missing_super_skips = false;

  int user_of_controller = 0;
  std::uint32_t menu_language = 1;  // English

  void Reset() { *this = Fakes{}; }
};

Fakes& fakes();
// The Vastrel service the script tests run against; its calls also show among
// fakes().calls as "vastrel::<call>".
rex::testing::FakeVastrel& vastrel();
// Records an event of the test itself (a body that ran, say) among the calls.
inline void Note(std::string event) { fakes().calls.push_back(std::move(event)); }
// The recorded calls whose name is one of `names`, in order.
std::vector<std::string> CallsOf(const std::set<std::string>& names);

}  // namespace tolva::testing
