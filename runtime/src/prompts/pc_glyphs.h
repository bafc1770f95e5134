#pragma once
// Keyboard and mouse glyphs for the keys bound to the pad's inputs.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::prompts {

struct PcPrompt {
  enum class Layout : std::uint8_t {
    kSingle = 0,     // one key or mouse button
    kMouseLook = 1,  // the mouse with a move symbol; no keys
    kCross = 2,      // four keys: up, left, down, right
    kPair = 3,       // two keys
  };
  Layout layout = Layout::kSingle;
  std::vector<std::string> keys;  // a missing entry reads as "?"
};

// width x height RGBA bytes, straight alpha, top row first.
std::vector<std::uint8_t> DrawPcGlyph(const PcPrompt& prompt, int width, int height);
// The one key a glyph shows for a binding's text: its first alternative,
// without modifiers.
std::string PrimaryKeyName(std::string_view bind_value);

}  // namespace tolva::prompts
