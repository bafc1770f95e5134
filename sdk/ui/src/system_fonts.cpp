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
// The faces the characters met at run time may add: a few scripts more.
constexpr std::size_t kMaxGrownFaces = 12;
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

// A face's file, index and characters, when ImGui can read it.
struct Candidate {
  const char* file = nullptr;
  int index = 0;
  FcCharSet* charset = nullptr;
};
bool Usable(FcPattern* font, Candidate& out) {
  FcChar8* file = nullptr;
  if (!Readable(font) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
      FcPatternGetCharSet(font, FC_CHARSET, 0, &out.charset) != FcResultMatch ||
      ::access(reinterpret_cast<const char*>(file), R_OK) != 0)
    return false;
  out.file = reinterpret_cast<const char*>(file);
  out.index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &out.index);
  // A colour bitmap face (CBDT) has no outlines for the rasteriser.
  FcBool outline = FcTrue;
  FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
  return outline;
}

FcPtr<FcFontSet> Sorted(const std::string& name, const FcCharSet* charset = nullptr) {
  FcPtr<FcPattern> pattern(FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str())));
  if (!pattern) return nullptr;
  if (charset) FcPatternAddCharSet(pattern.get(), FC_CHARSET, const_cast<FcCharSet*>(charset));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result;
  return FcPtr<FcFontSet>(FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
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

const char* FontPackageFor(char32_t c) {
  if (c < 0x0530) return "fonts-dejavu-core";  // Latin, Greek, Cyrillic
  if ((c >= 0x1100 && c < 0x1200) || (c >= 0x2E80 && c < 0xA000) || (c >= 0xAC00 && c < 0xD7B0) ||
      (c >= 0xF900 && c < 0xFB00) || (c >= 0xFF00 && c < 0xFFF0) || (c >= 0x20000 && c < 0x30000))
    return "fonts-wqy-microhei";  // CJK, kana, Hangul
  if ((c >= 0x2190 && c < 0x2C00) || (c >= 0x1F000 && c < 0x1FB00)) return "fonts-symbola";  // symbols, emoji
  return "fonts-noto-core";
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
    FcPtr<FcFontSet> sorted = Sorted("sans-serif:lang=" + lang);
    if (!sorted) continue;
    for (int i = 0; i < sorted->nfont && !left.empty() && faces_.size() < kMaxFaces; ++i) {
      Candidate font;
      if (!Usable(sorted->fonts[i], font)) continue;
      std::vector<char32_t> taken;
      std::erase_if(left, [&](char32_t c) {
        if (!FcCharSetHasChar(font.charset, c)) return false;
        taken.push_back(c);
        return true;
      });
      if (taken.empty()) continue;
      faces_.push_back({font.file, font.index, GlyphRanges(taken), taken});
      charsets_.push_back(FcCharSetCopy(font.charset));
    }
  }
  // The replacement character only matters when a face has it.
  std::erase(left, kReplacement);
  missing_.insert(missing_.end(), left.begin(), left.end());
  std::sort(missing_.begin(), missing_.end());
  for (char32_t c : missing_) found_[c] = -1;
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

SystemFonts::~SystemFonts() {
  for (void* charset : charsets_) FcCharSetDestroy(static_cast<FcCharSet*>(charset));
}

int SystemFonts::FaceOf(char32_t c) {
  if (auto it = found_.find(c); it != found_.end()) return it->second;
  int face = -1;
  for (std::size_t i = 0; i < charsets_.size() && face < 0; ++i)
    if (FcCharSetHasChar(static_cast<FcCharSet*>(charsets_[i]), c)) face = static_cast<int>(i);
  if (face < 0 && c <= 0xFFFF && faces_.size() < kMaxGrownFaces) {
    // The best face for the character among those that have it.
    FcPtr<FcCharSet> one(FcCharSetCreate());
    FcCharSetAddChar(one.get(), c);
    if (FcPtr<FcFontSet> sorted = Sorted("sans-serif", one.get())) {
      for (int i = 0; i < sorted->nfont && face < 0; ++i) {
        Candidate font;
        if (!Usable(sorted->fonts[i], font) || !FcCharSetHasChar(font.charset, c)) continue;
        face = static_cast<int>(faces_.size());
        faces_.push_back({font.file, font.index, {0}, {}});
        charsets_.push_back(FcCharSetCopy(font.charset));
        rex::log::core()->info("Dialog font: {} added for U+{:04X}", font.file, static_cast<std::uint32_t>(c));
      }
    }
  }
  found_[c] = face;
  return face;
}

bool SystemFonts::Draws(char32_t c) {
  if (c > 0xFFFF) return false;
  const int face = FaceOf(c);
  if (face < 0 && logged_.insert(c).second && logged_.size() <= 64)
    rex::log::core()->warn("No installed font draws U+{:04X}; it shows as a box. The package {} has faces for its script",
                           static_cast<std::uint32_t>(c), FontPackageFor(c));
  return face >= 0;
}

ImFont* SystemFonts::AddTo(ImFontAtlas* atlas, float pixel_size, float widget_size, std::span<const char32_t> extra,
                           bool base_set) {
  // Each face's share of the extra characters, next to its base set.
  std::vector<std::vector<char32_t>> shares(faces_.size());
  auto share = [&](char32_t c) {
    if (const int face = c <= 0xFFFF ? FaceOf(c) : -1; face >= 0) shares[static_cast<std::size_t>(face)].push_back(c);
  };
  for (char32_t c : extra) share(c);
  if (!base_set) {
    for (char32_t c = 0x20; c < 0x7F; ++c) share(c);
    share(kReplacement);
  }
  // ImGui reads the ranges when the atlas is built, after this returns.
  auto& ranges = built_ranges_[std::to_string(reinterpret_cast<std::uintptr_t>(atlas)) + "@" + std::to_string(pixel_size)];
  ranges.clear();
  ranges.reserve(faces_.size());
  ImFont* font = nullptr;
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    const Face& face = faces_[i];
    std::vector<char32_t>& points = shares[i];
    if (points.empty() && base_set) {
      ranges.push_back(face.ranges);
    } else {
      if (base_set) points.insert(points.end(), face.taken.begin(), face.taken.end());
      std::sort(points.begin(), points.end());
      points.erase(std::unique(points.begin(), points.end()), points.end());
      ranges.push_back(GlyphRanges(points));
    }
    if (ranges.back().size() < 2) continue;  // a face with nothing to draw here
    ImFontConfig config;
    config.MergeMode = font != nullptr;
    config.FontNo = face.index;
    // Sharp enough at the sizes drawn, and a third of the atlas of ImGui's default.
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    ImFont* added = atlas->AddFontFromFileTTF(face.file.c_str(), pixel_size, &config, ranges.back().data());
    if (!font) font = added;
  }
  if (font) font->Scale = widget_size / pixel_size;
  return font;
}

}  // namespace rex::ui
