#pragma once
// Reading and writing the game's menu definition texts inside a section:
// one-line struct literals such as (Name="x",List=((Id=0),(Id=1))).
#include <cstddef>
#include <string>
#include <vector>

#include "menu/coalesced.h"
#include "menu/option_table.h"
#include "menu/option_texts.h"

namespace tolva::menu::detail {

inline constexpr std::size_t kNotFound = std::string::npos;

// The first key of that name gets `value`; without one a key is appended.
void SetKey(CoalescedSection& section, const std::string& key, const std::string& value);
const CoalescedKey* FindKey(const CoalescedSection& section, const std::string& name);
// The value of OptionCategories[index], or empty text.
std::u16string CategoryText(const CoalescedSection& section, int index);
// Every text value of `field`, where the field name stands whole.
std::vector<std::string> Quoted(const std::u16string& text, const std::u16string& field);
// The ")" closing the list that `opener` (ending in "(") opens, or kNotFound.
std::size_t ArrayEnd(const std::string& text, const std::string& opener);
std::string RowText(const Option& option, const OptionTexts& texts);

}  // namespace tolva::menu::detail
