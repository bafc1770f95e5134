#pragma once
// The guest game class of each match mode a debug script can ask for.
#include <array>
#include <string_view>

namespace tolva::script {

struct DebugMode {
  std::string_view word;
  std::string_view game_class;
};

inline constexpr std::array<DebugMode, 10> kDebugModes = {{
    {"tdm", "DunGameContent.DunGameTDM"},
    {"warzone", "DunGameContent.DunGameTDM"},
    {"execution", "DunGameContent.DunGameTDM"},
    {"koth", "DunGameContent.DunGameKOTH"},
    {"wingman", "DunGameContent.DunGameWingman"},
    {"ctl", "DunGameContent.DunGameCTL"},
    {"annex", "DunGameContent.DunGameAnnex"},
    {"survival", "DunGameContent.DunGameSurvival"},
    {"hunt", "DunGameContent.DunGameRaid"},
    {"newb", "DunGameContent.DunGameTDM_Newb_Content"},
}};

// The game class for a mode word; empty for an unknown word.
constexpr std::string_view DebugModeClass(std::string_view word) {
  for (const DebugMode& mode : kDebugModes) {
    if (mode.word == word) return mode.game_class;
  }
  return {};
}

}  // namespace tolva::script
