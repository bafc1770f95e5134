// The dialogs' text tables by menu language value: each value reads its own
// row, and a value without texts of its own (1, 10, 13, anything else) reads
// English.
#include <gtest/gtest.h>

#include <string>

#include "menu_dialogs/controls_rows.h"
#include "menu_dialogs/dialog_shared.h"
#include "menu/language_tables.h"
#include "online/room_overlay.h"

namespace tolva {
namespace {

// Slots run without gaps while language values do not: 10 has no row, so 9 takes slot 8 and 11
// takes slot 9. A row added in the middle moves each later slot.
TEST(LanguageTables, EveryMenuLanguageValueReadsItsOwnRow) {
  struct Case {
    std::uint32_t language;
    int slot;
  };
  // 102 lies just past the highest value with a row and 0xFFFFFFFF is the largest possible; both
  // must give slot 0 rather than an index outside a table.
  const Case cases[] = {{0, 0},  {1, 0},  {2, 1},  {3, 2},   {4, 3},    {5, 4},    {6, 5},   {7, 6},
                        {8, 7},  {9, 8},  {10, 0}, {11, 9},  {12, 10},  {13, 0},   {99, 0},  {100, 11},
                        {101, 12}, {102, 0}, {0xFFFFFFFF, 0}};
  for (const Case& c : cases) EXPECT_EQ(LanguageSlot(c.language), c.slot) << c.language;
}

TEST(LanguageTables, DialogsTakeTheirLanguagesRow) {
  struct Case {
    std::uint32_t language;
    const char* controls_title;
    const char* wheel_down;
    const char* not_saved;
    const char* room_full;
  };
  // Language 10 repeats the English texts to show that the fallback reaches each of these lookups.
  // 100 and 101 use the two highest slots, 11 and 12, where a table with a lost or extra row would
  // show it.
  const Case cases[] = {
      {1, "KEYBOARD AND MOUSE", "Wheel down",
       "The settings file cannot be written: changes last until the game closes.", "The game is full"},
      {10, "KEYBOARD AND MOUSE", "Wheel down",
       "The settings file cannot be written: changes last until the game closes.", "The game is full"},
      {2, "キーボードとマウス", "ホイール下", "設定ファイルに保存できません。変更はゲームを終了するまで有効です。",
       "ゲームは満員です"},
      {3, "TASTATUR UND MAUS", "Rad runter",
       "Die Einstellungsdatei lässt sich nicht schreiben: Änderungen gelten nur bis zum Spielende.",
       "Das Spiel ist voll"},
      {100, "KLÁVESNICE A MYŠ", "Kolečko dolů", "Soubor nastavení nelze zapsat: změny platí jen do ukončení hry.",
       "Hra je plná"},
      {101, "BILLENTYŰZET ÉS EGÉR", "Görgő le",
       "A beállítások fájlja nem írható: a változások csak a játék bezárásáig érvényesek.", "A játék megtelt"},
  };
  for (const Case& c : cases) {
    const controls::ControlsMenuTexts texts = controls::LocalizedTexts(c.language);
    // Compares the characters, not the pointers, so the tables and this file must use the same
    // encoding.
    EXPECT_STREQ(texts.keyboard_title, c.controls_title) << c.language;
    EXPECT_STREQ(texts.wheel_down, c.wheel_down) << c.language;
    EXPECT_STREQ(menu::SettingsNotSavedText(c.language), c.not_saved) << c.language;
    EXPECT_STREQ(VastrelErrorText(c.language, "room_full"), c.room_full) << c.language;
  }
}

}  // namespace
}  // namespace tolva
