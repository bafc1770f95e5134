#pragma once
// One ImGui font merged from the system's installed faces (found through
// fontconfig) so that it draws every character of a given set: a Latin and
// Cyrillic face first, then faces for what it lacks (CJK). Only the glyphs of
// the set go into the atlas.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <imgui.h>

namespace rex::ui {

class SystemFonts {
 public:
  struct Face {
    std::string file;
    int index = 0;               // face within a collection (.ttc)
    std::vector<ImWchar> ranges;  // ImGui glyph ranges, pairs ending in 0
  };

  // `code_points`: every character the texts use; printable ASCII is always
  // added. `language`: a fontconfig language ("ja", "ko", "zh-tw"...) whose
  // faces go first for the characters several scripts share.
  explicit SystemFonts(std::span<const char32_t> code_points, std::string language = "en");

  // Adds the merged font rasterised at `pixel_size`; ImGui's own widgets draw
  // it at `widget_size`. Returns null (and adds nothing) when no face was found.
  ImFont* AddTo(ImFontAtlas* atlas, float pixel_size, float widget_size) const;

  const std::vector<Face>& faces() const { return faces_; }
  // Characters no installed face has (beyond ImGui's 16-bit range included).
  const std::vector<char32_t>& missing() const { return missing_; }

 private:
  std::vector<Face> faces_;
  std::vector<char32_t> missing_;
};

// ImGui glyph ranges (pairs, 0-terminated) of sorted, unique code points.
std::vector<ImWchar> GlyphRanges(std::span<const char32_t> sorted_code_points);

// The Debian packages with the faces the game's texts need.
inline constexpr const char* kFontPackages = "fonts-dejavu-core fonts-wqy-microhei";

}  // namespace rex::ui
