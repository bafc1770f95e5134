#pragma once
// Every word of the versus online menu, by menu language value (the same
// languages as the other online menus; English for the rest).
#include <cstdint>

namespace tolva::versus_texts {

struct Texts {
  const char* section;
  const char* title;
  const char* subtitle;
  const char* standard_tag;
  const char* standard;
  const char* standard_help;
  const char* ranked;
  const char* coming_soon;
  const char* ranked_help;
  const char* modes_label;
  const char* modes[6];
  const char* no_mode;
  const char* search;
  const char* mark;
  const char* back;
  const char* searching;
  const char* steps[4];
  const char* free_place;
  const char* found;  // %d of %d
  const char* cancel;
  const char* ready_title;
  const char* ready_subtitle;
  const char* bots;  // %d
  const char* entering;
  const char* entering_help;
  const char* error_title;
  const char* unreachable;
  const char* unreachable_help;
  const char* signed_out_help;
  const char* retry;
  const char* enter;
  const char* space;
  const char* mode_help[6];
  const char* hide;
  const char* leader_searches;
  const char* stats;
  const char* party_too_big;
  const char* party_too_big_help;
};

// A co-op kind's own texts.
struct GameTexts {
  const char* section;
  const char* title;
  const char* subtitle;
  const char* mode;
  const char* mode_help;
  const char* found;  // %d of %d
};

struct NoticeTexts {
  const char* title;
  const char* help;
};

Texts LocalizedTexts(std::uint32_t language);
// `waves`: the wave-survival kind, else the hunt kind.
GameTexts LocalizedGameTexts(std::uint32_t language, bool waves);
NoticeTexts LocalizedRoomClosedTexts(std::uint32_t language);
NoticeTexts LocalizedJoinFailedTexts(std::uint32_t language);

}  // namespace tolva::versus_texts
