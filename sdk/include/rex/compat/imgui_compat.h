#pragma once
// Newer Dear ImGui calls on the installed 1.86.
#include <imgui.h>

namespace rex::imgui {

// ImFont::IsGlyphInFont of newer versions: the font has its own glyph for `c`.
inline bool IsGlyphInFont(ImFont* font, ImWchar c) { return font && font->FindGlyphNoFallback(c) != nullptr; }

}  // namespace rex::imgui
