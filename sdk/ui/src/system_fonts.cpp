#include "rex/ui/system_fonts.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

#include "rex/logging.h"
#include "rex/ui/wide_characters.h"

namespace rex::ui {
namespace {

// Fewer faces than this cover the game's scripts; more only cost memory.
constexpr std::size_t kMaxFaces = 6;
// The faces the characters met at run time may add: a few scripts more.
constexpr std::size_t kMaxGrownFaces = 12;
// The replacement character: ImGui's fallback glyph once it is in the atlas.
constexpr char32_t kReplacement = 0xFFFD;

// One overload per fontconfig type, so FcPtr picks the matching destroy call. Destroying a font
// set also destroys its patterns, and with them the strings read from them.
struct FcDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
  void operator()(FcCharSet* c) const { FcCharSetDestroy(c); }
};
template <typename T>
using FcPtr = std::unique_ptr<T, FcDeleter>;

// stb_truetype, ImGui's rasteriser, reads TrueType and CFF outlines only.
bool Readable(FcPattern* font) {
  // The string belongs to the pattern and must not be freed here.
  FcChar8* format = nullptr;
  // A font that doesn't state its format counts as unreadable.
  if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch) return false;
  const std::string f(reinterpret_cast<const char*>(format));
  return f == "TrueType" || f == "CFF";
}

// A face's file, index and characters, when ImGui can read it.
struct Candidate {
  // The file and charset pointers lead into the fontconfig pattern, so a Candidate is valid only
  // while its font set lives. Code that keeps a face stores its own string and its own charset
  // reference.
  const char* file = nullptr;
  int index = 0;
  FcCharSet* charset = nullptr;
};
// On false, `out` may already be partly filled, so callers must ignore it. The access test passes
// over files that fontconfig still lists but that this process can't read.
bool Usable(FcPattern* font, Candidate& out) {
  FcChar8* file = nullptr;
  if (!Readable(font) || FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
      FcPatternGetCharSet(font, FC_CHARSET, 0, &out.charset) != FcResultMatch ||
      ::access(reinterpret_cast<const char*>(file), R_OK) != 0)
    return false;
  out.file = reinterpret_cast<const char*>(file);
  // Kept when the pattern has no index: the first face of the file.
  out.index = 0;
  FcPatternGetInteger(font, FC_INDEX, 0, &out.index);
  // A colour bitmap face (CBDT) has no outlines for the rasteriser.
  FcBool outline = FcTrue;
  // A pattern without this property leaves `outline` at FcTrue, so only faces that state they have
  // no outlines are refused.
  FcPatternGetBool(font, FC_OUTLINE, 0, &outline);
  return outline;
}

// Fontconfig's fonts for a pattern string, best match first, or null when the name doesn't parse.
// The two substitution steps must come before the sort, which expects a completed pattern. FcTrue
// asks for trimming: fonts that add no characters to those listed before them are dropped.
FcPtr<FcFontSet> Sorted(const std::string& name, const FcCharSet* charset = nullptr) {
  FcPtr<FcPattern> pattern(FcNameParse(reinterpret_cast<const FcChar8*>(name.c_str())));
  if (!pattern) return nullptr;
  // The pattern takes its own reference, so the caller still owns the charset. It steers the sort
  // towards fonts that cover it but doesn't make that certain.
  if (charset) FcPatternAddCharSet(pattern.get(), FC_CHARSET, const_cast<FcCharSet*>(charset));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result;
  return FcPtr<FcFontSet>(FcFontSort(nullptr, pattern.get(), FcTrue, nullptr, &result));
}

// What a stand-in draws: itself, or the wide character it stands in for.
char32_t Drawn(char32_t c) {
  const char32_t wide = WideCharacterOf(c);
  return wide ? wide : c;
}

// Font files store numbers high byte first: 01 02 reads as 0x0102. Reading past the end gives 0,
// which the callers then see as an empty count or a failed match. The casts keep bytes from 0x80
// up from being sign-extended.
std::uint32_t Read16(const std::string& b, std::size_t at) {
  return at + 2 <= b.size() ? std::uint32_t{static_cast<unsigned char>(b[at])} << 8 | static_cast<unsigned char>(b[at + 1])
                            : 0;
}
// High half first: 00 01 F6 00 gives 0x0001 << 16 | 0xF600 = 0x1F600.
std::uint32_t Read32(const std::string& b, std::size_t at) { return Read16(b, at) << 16 | Read16(b, at + 2); }
// The counterpart of Read16: appends the high byte first and drops bits above the sixteenth.
void Write16(std::string& b, std::uint32_t v) {
  b += static_cast<char>(v >> 8 & 0xFF);
  b += static_cast<char>(v & 0xFF);
}
void Write32(std::string& b, std::uint32_t v) {
  Write16(b, v >> 16);
  Write16(b, v & 0xFFFF);
}

// The glyph of `c` in the font's first cmap subtable of format 12 (the one
// that reaches beyond U+FFFF), or 0.
std::uint32_t WideGlyph(const std::string& font, std::size_t cmap, std::size_t cmap_end, char32_t c) {
  // The cmap has a 4-byte header with the subtable count in its second half, then 8-byte records
  // whose last four bytes hold an offset from the start of the cmap. For s = 1 that offset is at
  // cmap + 4 + 8 + 4 = cmap + 16.
  const std::uint32_t subtables = Read16(font, cmap + 2);
  for (std::uint32_t s = 0; s < subtables; ++s) {
    const std::size_t table = cmap + Read32(font, cmap + 4 + 8 * s + 4);
    // A format 12 subtable has a 16-byte header. Testing its room first also keeps the subtraction
    // in the group check below from wrapping.
    if (table + 16 > cmap_end || Read16(font, table) != 12) continue;
    const std::uint32_t groups = Read32(font, table + 12);
    // Dividing the room instead of multiplying the count avoids overflow on a damaged count. With
    // 40 bytes up to cmap_end, (40 - 16) / 12 = 2 groups fit, and a count of 3 skips the table.
    if (groups > (cmap_end - table - 16) / 12) continue;
    // Binary search over [lo, hi); it relies on the groups being sorted by character, as format 12
    // requires.
    std::uint32_t lo = 0, hi = groups;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      // A group is its first character, last character and first glyph, four bytes each. In a
      // group from 0x1F600 to 0x1F64F that starts at glyph 500, U+1F603 gives 500 + 3 = 503.
      const std::size_t g = table + 16 + 12 * mid;
      if (c < Read32(font, g)) hi = mid;
      else if (c > Read32(font, g + 4)) lo = mid + 1;
      else return Read32(font, g + 8) + (c - Read32(font, g));
    }
    // The first well-formed format 12 subtable decides; later ones aren't searched.
    return 0;
  }
  return 0;
}

// The font file's bytes with face `index`'s character map replaced by one
// that maps each stand-in to its wide character's glyph: ImGui's rasteriser
// then draws the wide characters under their 16-bit stand-ins.
std::optional<std::string> WithStandIns(const std::string& file, int index, std::span<const char32_t> stand_ins) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t face = 0;
  // A collection has its face count at byte 8 and 4-byte face offsets from byte 12, so face 2 has
  // its offset at byte 20. A plain font file keeps `face` at 0, and the index isn't looked at.
  if (font.compare(0, 4, "ttcf") == 0) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= Read32(font, 8)) return std::nullopt;
    face = Read32(font, 12 + 4 * static_cast<std::size_t>(index));
  }
  // The table directory has its count at +4 and 16-byte records from +12: tag, checksum, offset,
  // length. No record can start at byte 0, so 0 can mean "not found".
  const std::uint32_t tables = Read16(font, face + 4);
  std::size_t record = 0;
  for (std::uint32_t t = 0; t < tables && record == 0; ++t)
    if (const std::size_t at = face + 12 + 16 * t; at + 16 <= font.size() && font.compare(at, 4, "cmap") == 0) record = at;
  if (record == 0) return std::nullopt;
  const std::size_t cmap = Read32(font, record + 8), cmap_end = cmap + Read32(font, record + 12);
  // A cmap that runs past the file is refused. The second test catches a sum that wrapped, which
  // can happen where size_t has 32 bits.
  if (cmap_end > font.size() || cmap_end < cmap) return std::nullopt;
  std::string groups;
  std::uint32_t count = 0;
  for (char32_t s : stand_ins) {  // sorted
    const std::uint32_t glyph = WideGlyph(font, cmap, cmap_end, Drawn(s));
    // Glyph 0 is a font's missing-glyph box, so such a character is left unmapped.
    if (glyph == 0) continue;
    Write32(groups, s);
    Write32(groups, s);
    Write32(groups, glyph);
    ++count;
  }
  if (count == 0) return std::nullopt;
  // One Windows full-Unicode subtable of format 12, at the file's end.
  font.resize((font.size() + 3) & ~std::size_t{3}, '\0');
  // The padding above makes this a multiple of 4, as font tables need: 1001 bytes become 1004.
  const std::size_t at = font.size();
  std::string table;
  // The cmap header and its single record: version 0, one subtable, platform 3 with encoding 10,
  // and offset 12, which is the 4-byte header plus the 8-byte record.
  Write16(table, 0);
  Write16(table, 1);
  Write16(table, 3);
  Write16(table, 10);
  Write32(table, 12);
  // The subtable header: format, reserved, length, language and group count. The length covers the
  // 16-byte header too, so 3 groups give 16 + 36 = 52.
  Write16(table, 12);
  Write16(table, 0);
  Write32(table, 16 + 12 * count);
  Write32(table, 0);
  Write32(table, count);
  table += groups;
  font += table;
  std::string place;
  // Eight bytes replace the old offset and length in place, so nothing in the file shifts and the
  // other tables' offsets stay valid. The old cmap's bytes remain, but this record no longer
  // points to them.
  Write32(place, static_cast<std::uint32_t>(at));
  Write32(place, static_cast<std::uint32_t>(table.size()));
  font.replace(record + 8, 8, place);
  return font;
}

}  // namespace

// Folds runs of neighbours into inclusive first/last pairs ended by 0, the form ImGui expects:
// 0x20, 0x21, 0x22, 0x41 become 0x20, 0x22, 0x41, 0x41, 0. The input must be sorted, free of
// duplicates, above 0 and within 16 bits. An empty input gives just the 0, which AddTo recognises
// by its size.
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

// A character leaves `left` as soon as a face takes it, so the faces' base sets don't overlap and
// an earlier face wins. Printable ASCII and the replacement character are added to whatever the
// caller asks for.
SystemFonts::SystemFonts(std::span<const char32_t> code_points, std::string language) {
  std::vector<char32_t> wanted(code_points.begin(), code_points.end());
  for (char32_t c = 0x20; c < 0x7F; ++c) wanted.push_back(c);
  wanted.push_back(kReplacement);
  // Sorting serves std::unique here and GlyphRanges later, since `left` and `taken` inherit this
  // order.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  // ImGui's characters are 16 bits wide here: the wider ones draw through stand-ins.
  for (char32_t c : wanted)
    if (c > 0xFFFF && c <= 0x10FFFF) base_stand_ins_.push_back(StandInFor(c));
  wanted.erase(std::remove_if(wanted.begin(), wanted.end(), [](char32_t c) { return c > 0xFFFF || c < 0x20; }),
               wanted.end());

  // Without fontconfig the wanted characters are all reported as missing and no face is chosen.
  if (!FcInit()) {
    missing_.insert(missing_.end(), wanted.begin(), wanted.end());
    return;
  }
  std::vector<char32_t> left = wanted;
  // The menu language's faces first, then the other CJK ones for the rest.
  std::vector<std::string> languages = {language, "ja", "ko", "zh-tw", "zh-cn"};
  // The menu language may also be in the fixed list. Its second pass adds no face twice, because
  // the characters a chosen face has are already gone from `left`.
  for (const std::string& lang : languages) {
    if (left.empty() || faces_.size() >= kMaxFaces) break;
    FcPtr<FcFontSet> sorted = Sorted("sans-serif:lang=" + lang);
    if (!sorted) continue;
    for (int i = 0; i < sorted->nfont && !left.empty() && faces_.size() < kMaxFaces; ++i) {
      Candidate font;
      if (!Usable(sorted->fonts[i], font)) continue;
      std::vector<char32_t> taken;
      // Moves the characters this face has from `left` to `taken`, keeping their rising order.
      std::erase_if(left, [&](char32_t c) {
        if (!FcCharSetHasChar(font.charset, c)) return false;
        taken.push_back(c);
        return true;
      });
      if (taken.empty()) continue;
      // Both lists are extended together to keep their indices equal. The charset copy is a
      // counted reference that outlives `sorted`; the destructor gives it back.
      faces_.push_back({font.file, font.index, GlyphRanges(taken), taken});
      charsets_.push_back(FcCharSetCopy(font.charset));
    }
  }
  // The replacement character only matters when a face has it.
  std::erase(left, kReplacement);
  missing_.insert(missing_.end(), left.begin(), left.end());
  std::erase(base_stand_ins_, kReplacement);
  // FaceOf may add faces here beyond kMaxFaces, up to kMaxGrownFaces. The missing list gets the
  // wide character itself, so that the warning names what the text contains.
  for (char32_t s : base_stand_ins_)
    if (FaceOf(s) < 0) missing_.push_back(Drawn(s));
  std::sort(missing_.begin(), missing_.end());
  for (char32_t c : missing_)
    if (c <= 0xFFFF) found_[c] = -1;
  std::string files;
  for (const Face& face : faces_) files += (files.empty() ? "" : ", ") + face.file;
  rex::log::core()->info("Dialog font: {} characters from {}", wanted.size() - left.size(), files.empty() ? "no face" : files);
  if (!missing_.empty()) {
    // Static, so the warning appears once per process however many SystemFonts are made.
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
  const char32_t drawn = Drawn(c);
  int face = -1;
  for (std::size_t i = 0; i < charsets_.size() && face < 0; ++i)
    if (FcCharSetHasChar(static_cast<FcCharSet*>(charsets_[i]), drawn)) face = static_cast<int>(i);
  if (face < 0 && c <= 0xFFFF && faces_.size() < kMaxGrownFaces) {
    // The best face for the character among those that have it.
    FcPtr<FcCharSet> one(FcCharSetCreate());
    FcCharSetAddChar(one.get(), drawn);
    if (FcPtr<FcFontSet> sorted = Sorted("sans-serif", one.get())) {
      for (int i = 0; i < sorted->nfont && face < 0; ++i) {
        Candidate font;
        // The sort ranks fonts by overall match, so a listed font may still lack the character.
        if (!Usable(sorted->fonts[i], font) || !FcCharSetHasChar(font.charset, drawn)) continue;
        face = static_cast<int>(faces_.size());
        // A face added here has no base set, only the end mark as its ranges. AddTo therefore
        // loads it only when characters are shared out to it.
        faces_.push_back({font.file, font.index, {0}, {}});
        charsets_.push_back(FcCharSetCopy(font.charset));
        rex::log::core()->info("Dialog font: {} added for U+{:04X}", font.file, static_cast<std::uint32_t>(drawn));
      }
    }
  }
  // Misses are stored as well, so a character costs at most one font search.
  found_[c] = face;
  return face;
}

bool SystemFonts::Draws(char32_t c) {
  if (c > 0xFFFF) return false;
  const int face = FaceOf(c);
  const char32_t drawn = Drawn(c);
  if (face < 0 && logged_.insert(drawn).second && logged_.size() <= 64)
    rex::log::core()->warn("No installed font draws U+{:04X}; it shows as a box. The package {} has faces for its script",
                           static_cast<std::uint32_t>(drawn), FontPackageFor(drawn));
  return face >= 0;
}

ImFont* SystemFonts::AddTo(ImFontAtlas* atlas, float pixel_size, float widget_size, std::span<const char32_t> extra,
                           bool base_set) {
  // Each face's share of the extra characters, next to its base set; the
  // stand-ins apart, drawn from a copy of the face that maps them.
  std::vector<std::vector<char32_t>> shares(faces_.size()), stand_ins(faces_.size());
  auto share = [&](char32_t c) {
    const int face = c <= 0xFFFF ? FaceOf(c) : -1;
    if (face < 0) return;
    (WideCharacterOf(c) ? stand_ins : shares)[static_cast<std::size_t>(face)].push_back(c);
  };
  for (char32_t c : extra) share(c);
  if (base_set) {
    for (char32_t c : base_stand_ins_) share(c);
  } else {
    for (char32_t c = 0x20; c < 0x7F; ++c) share(c);
    share(kReplacement);
  }
  // ImGui reads the ranges and fonts when the atlas is built, after this returns.
  const std::string key = std::to_string(reinterpret_cast<std::uintptr_t>(atlas)) + "@" + std::to_string(pixel_size);
  // A further call with the same atlas and size discards the arrays of the one before, so the
  // atlas must no longer need them by then.
  auto& ranges = built_ranges_[key];
  auto& copies = built_copies_[key];
  ranges.clear();
  copies.clear();
  ranges.reserve(2 * faces_.size());
  copies.reserve(faces_.size());
  ImFont* font = nullptr;
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    const Face& face = faces_[i];
    std::vector<char32_t>& points = shares[i];
    if (points.empty() && base_set) {
      ranges.push_back(face.ranges);
    } else {
      // Extras may repeat the base set, so both are joined, sorted and made unique: a base of
      // 0x41, 0x42 with extras 0x42, 0x43 gives the single range 0x41 to 0x43.
      if (base_set) points.insert(points.end(), face.taken.begin(), face.taken.end());
      std::sort(points.begin(), points.end());
      points.erase(std::unique(points.begin(), points.end()), points.end());
      ranges.push_back(GlyphRanges(points));
    }
    if (ranges.back().size() < 2) continue;  // a face with nothing to draw here
    ImFontConfig config;
    // Merging needs a font to merge into, so the first face that loads starts the font and later
    // ones join it.
    config.MergeMode = font != nullptr;
    config.FontNo = face.index;
    // Sharp enough at the sizes drawn, and a third of the atlas of ImGui's default.
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    ImFont* added = atlas->AddFontFromFileTTF(face.file.c_str(), pixel_size, &config, ranges.back().data());
    if (!font) font = added;
  }
  for (std::size_t i = 0; i < faces_.size() && font; ++i) {
    std::vector<char32_t>& points = stand_ins[i];
    if (points.empty()) continue;
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    // The copy keeps the file's collection layout, so the same face index applies to it below.
    std::optional<std::string> copy = WithStandIns(faces_[i].file, faces_[i].index, points);
    if (!copy) continue;
    ranges.push_back(GlyphRanges(points));
    copies.push_back(std::move(*copy));
    ImFontConfig config;
    config.MergeMode = true;
    config.FontNo = faces_[i].index;
    // The bytes belong to built_copies_; ImGui must not free them.
    config.FontDataOwnedByAtlas = false;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    atlas->AddFontFromMemoryTTF(copies.back().data(), static_cast<int>(copies.back().size()), pixel_size, &config,
                                ranges.back().data());
  }
  // Glyphs are rasterised at one size and laid out at another: 32 pixels for a widget size of 16
  // gives a scale of 0.5.
  if (font) font->Scale = widget_size / pixel_size;
  return font;
}

}  // namespace rex::ui
