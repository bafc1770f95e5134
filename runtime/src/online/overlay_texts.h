#pragma once
// Every word of the Vastrel overlay, by menu language value: own texts for
// 2 Japanese, 3 German, 4 French, 5 Spanish, 6 Italian, 7 Korean,
// 8 Traditional Chinese, 9 Portuguese, 11 Polish, 12 Russian, 100 Czech and
// 101 Hungarian; English for every other value.
#include <cstdint>

namespace tolva::overlay_texts {

struct Texts {
  const char* title;
  const char* friends;
  const char* invitations;
  const char* room;
  const char* join;
  const char* invite;
  const char* not_now;
  const char* copy;
  const char* join_by_code;
  const char* close;
  const char* change_page;
  const char* playing_open;    // %s: the game
  const char* playing_invite;  // %s: the game
  const char* playing_other;
  const char* online;
  const char* offline;
  const char* last_seen;  // %s: how long ago
  const char* minutes;    // %d
  const char* hours;      // %d
  const char* days;       // %d
  const char* no_friends;
  const char* no_invitations;
  const char* invites_you;  // %s: a player
  const char* no_room;
  const char* room_code;
  const char* copied;
  const char* joining;
  const char* inviting;
  const char* invited;  // %s: a player
  const char* declined;
  const char* unavailable;
  const char* unavailable_help;
  const char* failed;  // %s: the error text
};

struct AddTexts {
  const char* add_friend;
  const char* help;
  const char* gamertag;
  const char* tag;
  const char* send;
  const char* shift;
  const char* space;
  const char* erase;
  const char* back;
  const char* sending;
  const char* sent;         // %s: name#number
  const char* now_friends;  // %s: name#number
  const char* bad_name;
};

struct AvailabilityTexts {
  const char* busy;
  const char* playing_busy;  // %s: the game
  const char* label;
  const char* options[3];  // online, busy, invisible
  const char* helps[3];
};

struct SettingsTexts {
  const char* tab;
  const char* menu;
  const char* menu_help;
  const char* notices;
  const char* notices_help;
  const char* adjust;
};

Texts LocalizedTexts(std::uint32_t language);
AddTexts LocalizedAddTexts(std::uint32_t language);
AvailabilityTexts LocalizedAvailabilityTexts(std::uint32_t language);
SettingsTexts LocalizedSettingsTexts(std::uint32_t language);
const char* NavigateText(std::uint32_t language);

}  // namespace tolva::overlay_texts
