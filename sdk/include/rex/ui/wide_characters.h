#pragma once
// Characters beyond U+FFFF (most emoji) for an ImGui whose characters are 16
// bits wide. Each one met takes a stand-in from the Private Use Area: texts
// enter the drawer with their stand-ins (DrawableText), the dialog font draws
// a stand-in with its wide character's glyph, and a frame's texts read back
// the wide character again.
#include <string>
#include <string_view>

namespace rex::ui {

// The first and last stand-in; they are taken from the top down.
inline constexpr char32_t kFirstStandIn = 0xE000;
inline constexpr char32_t kLastStandIn = 0xF8FF;

// `text` with each character beyond U+FFFF replaced by its stand-in (U+FFFD
// once all are taken). A Private Use character of the text that is a stand-in
// already becomes U+FFFD, so that it never shows another character's glyph.
std::string DrawableText(std::string_view text);

// The stand-in of `wide` (beyond U+FFFF), taken on first use; U+FFFD when
// none is left.
char32_t StandInFor(char32_t wide);

// The wide character `c` stands in for, or 0 when it is no stand-in.
char32_t WideCharacterOf(char32_t c);

// `c` (up to U+10FFFF) appended to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t c);

}  // namespace rex::ui
