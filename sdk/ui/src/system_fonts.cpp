#include "rex/ui/system_fonts.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>

#include "rex/logging.h"

namespace rex::ui {
namespace {

// Fewer faces than this cover the game's scripts; more only cost memory.
constexpr std::size_t kMaxFaces = 6;
// The replacement character: ImGui's fallback glyph once it is in the atlas.
constexpr char32_t kReplacement = 0xFFFD;

struct FcDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
template <typename T>
using FcPtr = std::unique_ptr<T, FcDeleter>;

// stb_truetype, ImGui's rasteriser, reads TrueType and CFF outlines only.
bool Readable(FcPattern* font) {
  FcChar8* format = nullptr;
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const std::string f(reinterpret_cast<const char*>(format));
  return f == "TrueType" || f == "CFF";
}

}  // namespace

std::vector<ImWchar> GlyphRanges(std::span<const char32_t> sorted) {
  std::vector<ImWchar> ranges;
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    ranges.push_back(static_cast<ImWchar>(sorted[i]));
    ranges.push_back(static_cast<ImWchar>(sorted[j]));
    i = j + 1;
  }
  ranges.push_back(0);
  return ranges;
}

SystemFonts::SystemFonts(std::span<const char32_t> code_points, std::string language) {
  std::vector<char32_t> wanted(code_points.begin(), code_points.end());
  for (char32_t c = 0x20; c < 0x7F; ++c) wanted.push_back(c);
  wanted.push_back(kReplacement);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  // ImGui's characters are 16 bits wide here.
  std::copy_if(wanted.begin(), wanted.end(), std::back_inserter(missing_), [](char32_t c) { return c > 0xFFFF; });
  wanted.erase(std::remove_if(wanted.begin(), wanted.end(), [](char32_t c) { return c > 0xFFFF || c < 0x20; }),
               wanted.end());

  if (!FcInit()) {
    missing_.insert(missing_.end(), wanted.begin(), wanted.end());
    return;
  }
  std::vector<char32_t> left = wanted;
  // The menu language's faces first, then the other CJK ones for the rest.
  std::vector<std::string> languages = {language, "ja", "ko", "zh-tw", "zh-cn"};
  for (const std::string& lang : languages) {
    if (left.empty() || faces_.size() >= kMaxFaces) break;
    FcPtr<FcPattern> pattern(FcNameParse(reinterpret_cast<const FcChar8*>(("sans-serif:lang=" + lang).c_str())));
    if (!pattern) continue;
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result;
    FcPtr<FcFontSet> sorted(FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
    if (!sorted) continue;
    for (int i = 0; i < sorted->nfont && !left.empty() && faces_.size() < kMaxFaces; ++i) {
      FcPattern* font = sorted->fonts[i];
      FcChar8* file = nullptr;
      FcCharSet* charset = nullptr;
      int index = 0;
      if (!Readable(font) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
          FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch ||
          ::access(reinterpret_cast<const char*>(file), R_OK) != 0)
        continue;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      std::vector<char32_t> taken;
      std::erase_if(left, [&](char32_t c) {
        if (!FcCharSetHasChar(charset, c)) return false;
        taken.push_back(c);
        return true;
      });
      if (taken.empty()) continue;
      faces_.push_back({reinterpret_cast<const char*>(file), index, GlyphRanges(taken)});
    }
  }
  // The replacement character only matters when a face has it.
  std::erase(left, kReplacement);
  missing_.insert(missing_.end(), left.begin(), left.end());
  std::sort(missing_.begin(), missing_.end());
  std::string files;
  for (const Face& face : faces_) files += (files.empty() ? "" : ", ") + face.file;
  rex::log::core()->info("Dialog font: {} characters from {}", wanted.size() - left.size(), files.empty() ? "no face" : files);
  if (!missing_.empty()) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
      rex::log::core()->warn(
          "No installed font draws {} of the dialogs' characters (the first is U+{:04X}); they show as boxes. "
          "Install the packages {}",
          missing_.size(), static_cast<std::uint32_t>(missing_.front()), kFontPackages);
  }
}

ImFont* SystemFonts::AddTo(ImFontAtlas* atlas, float pixel_size, float widget_size) const {
  ImFont* font = nullptr;
  for (const Face& face : faces_) {
    ImFontConfig config;
    config.MergeMode = font != nullptr;
    config.FontNo = face.index;
    // Sharp enough at the sizes drawn, and a third of the atlas of ImGui's default.
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    ImFont* added = atlas->AddFontFromFileTTF(face.file.c_str(), pixel_size, &config, face.ranges.data());
    if (!font) font = added;
  }
  if (font) font->Scale = widget_size / pixel_size;
  return font;
}

}  // namespace rex::ui
