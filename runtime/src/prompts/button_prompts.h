#pragma once
// The game's button prompts drawn for the device the player really holds: a
// worker finds the game's prompt atlases in guest memory and rewrites their
// cells with PlayStation or keyboard-and-mouse glyphs, or with Xbox glyphs
// that follow the player's pad remapping.
#include <memory>
#include <string>

namespace rex {
class Runtime;
}

namespace tolva::prompts {

class ButtonPrompts {
 public:
  // Create once the runtime exists and destroy it before the runtime goes.
  // Without the legend font keyboard glyphs use the pixel fonts.
  ButtonPrompts(rex::Runtime* runtime, const std::string& legend_font_path);
  ~ButtonPrompts();
  ButtonPrompts(const ButtonPrompts&) = delete;
  ButtonPrompts& operator=(const ButtonPrompts&) = delete;

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolva::prompts
