#pragma once
// The add-on's multiplayer characters, and sorting collected character names
// into the add-on's, the disc's and the unknown ones.
#include <string>
#include <vector>

namespace tolva::dlc {

// Built on first use, so other files' static initialisers may call them.
const std::vector<std::string>& AddedOrvaneCharacters();
const std::vector<std::string>& AddedGrellCharacters();

struct CharacterSort {
  std::vector<std::string> added;    // the add-on's characters
  std::vector<std::string> unknown;  // a faction prefix, but neither the add-on's nor the disc's
};

// Human-faction names first, then enemy-faction names, each in `named` order.
CharacterSort SortCharacterNames(const std::vector<std::string>& named, const std::vector<std::string>& disc_orvane,
                                 const std::vector<std::string>& disc_grell);

}  // namespace tolva::dlc
