// The button prompts as the game program creates them: on the runtime's
// memory and input, the script hooks' menu state and the installed player
// assignment.
#include "prompts/button_prompts.h"

#include "input/input.h"
#include "prompts/legend_font.h"
#include "prompts/prompt_worker.h"
#include "rex/logging.h"
#include "rex/runtime.h"
#include "script/script.h"

namespace tolva::prompts {

ButtonPrompts::ButtonPrompts(rex::Runtime* runtime, const std::string& legend_font_path) {
  if (!LoadLegendFont(legend_font_path)) {
    // A missing font is not fatal, and the logger may be null, so the warning is optional too.
    if (auto* log = rex::GetLoggerRaw(rex::RegisterLogCategory("core"))) {
      log->warn("[Tolva prompts] {} could not be loaded; keyboard glyphs use pixel fonts", legend_font_path);
    }
  }
  PromptHost host;
  // The runtime is asked anew on each call, so nothing it returns is cached here; a null runtime
  // gives null.
  host.memory = [runtime] { return runtime != nullptr ? runtime->memory() : nullptr; };
  host.input_system = [runtime] { return runtime != nullptr ? runtime->input_system() : nullptr; };
  host.where_in_menus = [] { return script::WhereInMenus(); };
  host.player_slots = []() -> std::optional<std::vector<input::PlayerAssignment::Slot>> {
    input::PlayerAssignment* players = input::InstalledPlayerAssignment();
    // No installed assignment gives nullopt, which stays distinct from an assignment whose list is
    // empty. Otherwise the slots are copied, so the result does not point into the assignment.
    if (players == nullptr) return std::nullopt;
    const auto& slots = players->Slots();
    return std::vector<input::PlayerAssignment::Slot>(slots.begin(), slots.end());
  };
  host.now = [] { return std::chrono::steady_clock::now(); };
  impl_ = std::make_unique<Impl>(std::move(host), true);
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares that class.
ButtonPrompts::~ButtonPrompts() = default;

}  // namespace tolva::prompts
