#pragma once
// The PC options' labels, help lines and value names in the menu languages.
#include <array>
#include <map>
#include <string>
#include <vector>

#include "menu/option_table.h"

namespace tolva::menu {

struct TextPair {
  const char* title;
  const char* help;
};

// One language's texts of the PC options: UTF-8, living as long as the program.
struct OptionTexts {
  TextPair keyboard_mouse;
  std::array<TextPair, kCount> labels;  // by Label
  const char* off;
  const char* on;
  const char* fxaa;
  const char* fxaa_extreme;
  const char* open;
  const char* bilinear;
  const char* cas;
  const char* fsr;
  const char* automatic;
  std::array<const char*, 4> corners;  // top left, top right, bottom left, bottom right
  const char* detailed;
  const char* advanced;
  std::array<const char*, 5> presets;  // custom, native, quality, balanced, performance
  std::array<const char*, 2> active_reload_styles;  // modern, classic
};

// By three-letter language code; thirteen entries.
const std::map<std::string, OptionTexts>& LocalizedTexts();
// The code of the language the game's menus speak.
std::string PlayerLanguage();
// "esm" uses "esn"; an unknown code gives English ("int").
const OptionTexts& TextsFor(const std::string& language);
// A surrogate without its partner becomes U+FFFD.
std::string Utf8(const std::u16string& text);
// The name of the unlimited frame rate for a menu language index.
const std::u16string& UnlimitedFrameRateName(int menu_language);

}  // namespace tolva::menu
