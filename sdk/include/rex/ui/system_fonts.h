#pragma once
// One ImGui font merged from the system's installed faces (found through
// fontconfig) so that it draws every character of a given set: a Latin and
// Cyrillic face first, then faces for what it lacks (CJK). Only the glyphs of
// the set, and of the characters added to it at run time, go into the atlas.
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui.h>

namespace rex::ui {

class SystemFonts {
 public:
  struct Face {
    std::string file;
    int index = 0;               // face within a collection (.ttc)
    std::vector<ImWchar> ranges;  // ImGui glyph ranges of the base set, pairs ending in 0
    std::vector<char32_t> taken;  // the base set's characters this face draws
  };

  // `code_points`: every character the texts use; printable ASCII is always
  // added. `language`: a fontconfig language ("ja", "ko", "zh-tw"...) whose
  // faces go first for the characters several scripts share.
  explicit SystemFonts(std::span<const char32_t> code_points, std::string language = "en");
  ~SystemFonts();
  SystemFonts(const SystemFonts&) = delete;
  SystemFonts& operator=(const SystemFonts&) = delete;

  // Adds the merged font rasterised at `pixel_size`, with the base set and
  // `extra` (characters Draws accepted); ImGui's own widgets draw it at
  // `widget_size`. Returns null (and adds nothing) when no face was found.
  // Without `base_set` the font starts from printable ASCII alone: a large
  // raster for titles, which grows by what the titles draw.
  ImFont* AddTo(ImFontAtlas* atlas, float pixel_size, float widget_size,
                std::span<const char32_t> extra = {}, bool base_set = true);

  // Whether an installed face draws `c` (for a stand-in, its wide
  // character): one of the faces in use, or another fontconfig finds for it
  // (taken into use, up to a bound). A character no face draws is logged
  // once, with the package that would add it.
  bool Draws(char32_t c);

  const std::vector<Face>& faces() const { return faces_; }
  // Characters of the base set no installed face has.
  const std::vector<char32_t>& missing() const { return missing_; }

 private:
  int FaceOf(char32_t c);
  std::vector<Face> faces_;
  std::vector<void*> charsets_;  // FcCharSet* of each face, owned
  std::vector<char32_t> missing_;
  std::unordered_map<char32_t, int> found_;  // character -> face, or -1
  std::set<char32_t> logged_;
  std::vector<char32_t> base_stand_ins_;  // of the base set's characters beyond U+FFFF
  // Ranges and font copies ImGui reads when the atlas is built, per atlas and size.
  std::unordered_map<std::string, std::vector<std::vector<ImWchar>>> built_ranges_;
  std::unordered_map<std::string, std::vector<std::string>> built_copies_;
};

// ImGui glyph ranges (pairs, 0-terminated) of sorted, unique code points.
std::vector<ImWchar> GlyphRanges(std::span<const char32_t> sorted_code_points);

// The Debian packages with the faces the game's texts need.
inline constexpr const char* kFontPackages = "fonts-dejavu-core fonts-wqy-microhei fonts-symbola";

// The Debian package whose face draws `c`, for the log of a missing character.
const char* FontPackageFor(char32_t c);

}  // namespace rex::ui
