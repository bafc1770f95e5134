#pragma once
// Every character beyond ASCII in the runtime's own texts, in all of the
// game's languages: gathered from the sources when the program is built, so
// the dialog font holds exactly the glyphs the dialogs can draw.
#include <cstddef>
#include <span>

namespace tolva {

extern const char32_t kTextCharacters[];
extern const std::size_t kTextCharacterCount;

inline std::span<const char32_t> TextCharacters() { return {kTextCharacters, kTextCharacterCount}; }

// The dialogs draw their texts from 10 to 54 design units; rasterised at this
// size, most of them are drawn at or below it.
inline constexpr float kDialogFontPixels = 32;
// Titles and large figures (up to 54 units, at twice that on a 1440-line
// display) draw from a raster of this size.
inline constexpr float kTitleFontPixels = 72;

}  // namespace tolva
