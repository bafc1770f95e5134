/*
 * Splits collected character names by prefix, one pass per prefix, and checks them against the
 * add-on's and the disc's lists. Both passes append to one CharacterSort, so the order of the two
 * SortEnum calls is the order of the result.
 */
#include "dlc/characters.h"

#include <algorithm>
#include <string_view>

namespace tolva::dlc {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& name) {
  return std::ranges::find(list, name) != list.end();
}

// With the prefix "RUVA_", "RUVA_Oskan" goes to `added`, a "RUVA_" name found on the disc's list
// alone is dropped, and "DAVI_Korv" is left for the other pass. Duplicates in `named` stay
// duplicated, and a name with neither prefix ends up in no list.
void SortEnum(const std::vector<std::string>& named, std::string_view prefix, const std::vector<std::string>& added,
              const std::vector<std::string>& disc, CharacterSort& out) {
  for (const std::string& name : named) {
    if (!name.starts_with(prefix)) continue;
    // The add-on's list first: a name on both lists is the add-on's.
    if (Contains(added, name))
      out.added.push_back(name);
    else if (!Contains(disc, name))
      out.unknown.push_back(name);
  }
}

}  // namespace

const std::vector<std::string>& AddedOrvaneCharacters() {
  static const std::vector<std::string> names = {"RUVA_Oskan", "RUVA_Mirela", "RUVA_ClassicCHaskel"};
  return names;
}

const std::vector<std::string>& AddedGrellCharacters() {
  static const std::vector<std::string> names = {"DAVI_Korv", "DAVI_EliteVarn", "DAVI_SavageCreeper",
                                                 "DAVI_SavageMarauder"};
  return names;
}

CharacterSort SortCharacterNames(const std::vector<std::string>& named, const std::vector<std::string>& disc_orvane,
                                 const std::vector<std::string>& disc_grell) {
  CharacterSort sort;
  SortEnum(named, "RUVA_", AddedOrvaneCharacters(), disc_orvane, sort);
  SortEnum(named, "DAVI_", AddedGrellCharacters(), disc_grell, sort);
  return sort;
}

}  // namespace tolva::dlc
