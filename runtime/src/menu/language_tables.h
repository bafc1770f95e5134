#pragma once
// The port's own menus and dialogs keep their words in tables of 13 rows, one
// a text language, read by menu language value: 0 English (also every value
// without texts of its own), then 2 Japanese, 3 German, 4 French, 5 Spanish,
// 6 Italian, 7 Korean, 8 Traditional Chinese, 9 Portuguese, 11 Polish,
// 12 Russian, 100 Czech and 101 Hungarian.
#include <cstdint>

namespace tolva {

inline constexpr int kLanguages = 13;

// The row of `language` in such a table.
constexpr int LanguageSlot(std::uint32_t language) {
  switch (language) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    case 7: return 6;
    case 8: return 7;
    case 9: return 8;
    case 11: return 9;
    case 12: return 10;
    case 100: return 11;
    case 101: return 12;
    default: return 0;
  }
}

template <typename T>
constexpr const T& InLanguage(const T (&table)[kLanguages], std::uint32_t language) {
  return table[LanguageSlot(language)];
}

}  // namespace tolva
