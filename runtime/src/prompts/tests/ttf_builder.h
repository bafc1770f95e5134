/*
 * Builds a TrueType file in memory from glyphs, character mappings and kerning pairs, and can
 * write it to disk. Glyphs are added first, since the index each one gets is what the mappings and
 * pairs refer to. Serialising then lays out every table as big-endian bytes and puts a directory
 * of offsets in front. A ready-made font with simple boxes gives tests sizes they can work out by
 * hand.
 */
#pragma once
// Writes small TrueType fonts for the tests: glyphs made of straight-edged
// contours, a format 6 character map over 32-126 and an optional kern table.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace tolva::prompts::testing {

struct TtfGlyph {
  // Each contour closes by itself from its last point to its first, so the first isn't repeated.
  // No contours means a blank glyph that still advances.
  std::vector<std::vector<std::pair<int, int>>> contours;  // font units, y up
  int advance = 600;
};

class TtfBuilder {
 public:
  // Glyph 0 is the one characters outside the map fall back to.
  explicit TtfBuilder(TtfGlyph notdef) { glyphs_.push_back(std::move(notdef)); }

  // Returns the new glyph's index, which Map and Kern take. The constructor has used 0, so the
  // first call returns 1.
  int Add(TtfGlyph glyph) {
    glyphs_.push_back(std::move(glyph));
    return static_cast<int>(glyphs_.size()) - 1;
  }
  // Mapping a character again replaces its glyph. Bytes writes only codes 32 to 126, so a mapping
  // outside them has no effect.
  void Map(char c, int glyph) { cmap_[static_cast<unsigned char>(c)] = glyph; }
  // The pair is of glyph indices, not characters, and the value is in font units; a negative one
  // draws the two together.
  void Kern(int left, int right, int value) { kern_[{left, right}] = value; }

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> glyf, loca;
    for (const TtfGlyph& g : glyphs_) {
      // The offset is noted before the outline is written. A blank glyph adds no bytes, so its
      // offset equals the next one, which is how TrueType marks a missing outline.
      U32(loca, static_cast<std::uint32_t>(glyf.size()));
      if (g.contours.empty()) continue;
      int x_min = 32767, y_min = 32767, x_max = -32768, y_max = -32768;
      for (const auto& c : g.contours) {
        for (auto [x, y] : c) {
          x_min = std::min(x_min, x), x_max = std::max(x_max, x);
          y_min = std::min(y_min, y), y_max = std::max(y_max, y);
        }
      }
      U16(glyf, static_cast<std::uint16_t>(g.contours.size()));
      for (int v : {x_min, y_min, x_max, y_max}) U16(glyf, static_cast<std::uint16_t>(v));
      int end = -1;
      // The format wants the index of each contour's last point, counted through the whole glyph:
      // two boxes of four points give 3 and 7.
      for (const auto& c : g.contours) U16(glyf, static_cast<std::uint16_t>(end += static_cast<int>(c.size())));
      U16(glyf, 0);  // no instructions
      for (const auto& c : g.contours) glyf.insert(glyf.end(), c.size(), 0x01);  // on curve, long deltas
      // Coordinates are stored as steps from the previous point, and the running value carries
      // over from one contour to the next. Box(100, 0, 400, 500) gives x steps 100, 0, 300, 0 and
      // y steps 0, 500, 0, -500.
      int last = 0;
      for (const auto& c : g.contours) {
        for (auto [x, y] : c) U16(glyf, static_cast<std::uint16_t>(x - last)), last = x;
      }
      last = 0;
      for (const auto& c : g.contours) {
        for (auto [x, y] : c) U16(glyf, static_cast<std::uint16_t>(y - last)), last = y;
      }
      while (glyf.size() % 4) glyf.push_back(0);
    }
    // One entry more than there are glyphs: the last glyph's length is the difference to this end
    // offset.
    U32(loca, static_cast<std::uint32_t>(glyf.size()));

    std::vector<std::uint8_t> head(54, 0);
    Put16(head, 18, 1000);  // units per em
    Put16(head, 50, 1);     // long loca offsets
    std::vector<std::uint8_t> hhea(36, 0);
    Put16(hhea, 4, 800);
    Put16(hhea, 6, static_cast<std::uint16_t>(-200));
    // As many metrics as glyphs, so hmtx must hold an advance and bearing pair for each one.
    Put16(hhea, 34, static_cast<std::uint16_t>(glyphs_.size()));
    std::vector<std::uint8_t> maxp(6, 0);
    Put16(maxp, 0, 0);
    Put16(maxp, 2, 0x5000);
    Put16(maxp, 4, static_cast<std::uint16_t>(glyphs_.size()));
    std::vector<std::uint8_t> hmtx;
    for (const TtfGlyph& g : glyphs_) U16(hmtx, static_cast<std::uint16_t>(g.advance)), U16(hmtx, 0);

    std::vector<std::uint8_t> cmap;
    U16(cmap, 0), U16(cmap, 1);                    // version, one encoding
    U16(cmap, 3), U16(cmap, 1), U32(cmap, 12);     // Windows Unicode BMP at 12
    // The length counts the five 16-bit header fields and 95 entries: 10 + 190 = 200 bytes.
    U16(cmap, 6), U16(cmap, 10 + 2 * 95), U16(cmap, 0);
    U16(cmap, 32), U16(cmap, 95);
    for (int c = 32; c < 127; ++c) {
      auto it = cmap_.find(c);
      U16(cmap, static_cast<std::uint16_t>(it == cmap_.end() ? 0 : it->second));
    }

    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> tables = {
        {"cmap", cmap}, {"glyf", glyf}, {"head", head}, {"hhea", hhea},
        {"hmtx", hmtx}, {"loca", loca}, {"maxp", maxp}};
    if (!kern_.empty()) {
      std::vector<std::uint8_t> kern;
      U16(kern, 0), U16(kern, 1);                                               // version, one sub-table
      // The length covers the 14 header bytes and 6 per pair, so a single pair gives 20.
      U16(kern, 0), U16(kern, static_cast<std::uint16_t>(14 + 6 * kern_.size())), U16(kern, 1);  // horizontal
      U16(kern, static_cast<std::uint16_t>(kern_.size())), U16(kern, 0), U16(kern, 0), U16(kern, 0);
      // The map iterates by left then right glyph, the ascending order that readers need for a
      // binary search of the pairs.
      for (const auto& [pair, value] : kern_) {
        U16(kern, static_cast<std::uint16_t>(pair.first));
        U16(kern, static_cast<std::uint16_t>(pair.second));
        U16(kern, static_cast<std::uint16_t>(value));
      }
      tables.emplace_back("kern", kern);
    }

    std::vector<std::uint8_t> out;
    U32(out, 0x00010000);
    U16(out, static_cast<std::uint16_t>(tables.size())), U16(out, 0), U16(out, 0), U16(out, 0);
    // Table data starts after the 12-byte header and a 16-byte record per table: at 124 for seven
    // tables, at 140 with kern.
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
    for (const auto& [tag, data] : tables) {
      out.insert(out.end(), tag.begin(), tag.end());
      U32(out, 0);
      U32(out, offset);
      U32(out, static_cast<std::uint32_t>(data.size()));
      // The record keeps the true length but the offset moves on by the padded one: head's 54
      // bytes take up 56. This must match the padding in the loop below, or later offsets point to
      // the wrong place.
      offset += (static_cast<std::uint32_t>(data.size()) + 3) & ~3u;
    }
    for (const auto& [tag, data] : tables) {
      out.insert(out.end(), data.begin(), data.end());
      while (out.size() % 4) out.push_back(0);
    }
    return out;
  }

  void Write(const std::filesystem::path& path) const {
    const std::vector<std::uint8_t> bytes = Bytes();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
  }

 private:
  // High byte first, as TrueType stores numbers. Signed values arrive cast to 16 bits, so -200 is
  // written as FF 38.
  static void U16(std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x >> 8));
    v.push_back(static_cast<std::uint8_t>(x));
  }
  static void U32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    U16(v, static_cast<std::uint16_t>(x >> 16));
    U16(v, static_cast<std::uint16_t>(x));
  }
  // Overwrites two bytes in place, so the vector must already reach past at + 1.
  static void Put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint16_t x) {
    v[at] = static_cast<std::uint8_t>(x >> 8);
    v[at + 1] = static_cast<std::uint8_t>(x);
  }

  std::vector<TtfGlyph> glyphs_;
  std::map<int, int> cmap_;
  std::map<std::pair<int, int>, int> kern_;
};

// A box from (x0, y0) to (x1, y1), wound clockwise as TrueType fills it.
inline std::vector<std::pair<int, int>> Box(int x0, int y0, int x1, int y1) {
  // Bottom left, top left, top right, bottom right, which is clockwise with y pointing up.
  return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// The legend font of the tests: 1000 units per em, cap height 700.
//   H: a box 100-500 x 0-700; Q: 100-500 x -200-700; ',': 100-250 x -150-100;
//   '^': 100-500 x 0-900; A and V: boxes 0-600 x 0-700 kerned by -300;
//   space: no outline; everything else: glyph 0, a box 100-400 x 0-500.
inline TtfBuilder LegendTestFont() {
  TtfBuilder b(TtfGlyph{{Box(100, 0, 400, 500)}, 500});
  b.Map(' ', b.Add(TtfGlyph{{}, 300}));
  b.Map('H', b.Add(TtfGlyph{{Box(100, 0, 500, 700)}, 600}));
  b.Map('Q', b.Add(TtfGlyph{{Box(100, -200, 500, 700)}, 600}));
  b.Map(',', b.Add(TtfGlyph{{Box(100, -150, 250, 100)}, 350}));
  b.Map('^', b.Add(TtfGlyph{{Box(100, 0, 500, 900)}, 600}));
  const int a = b.Add(TtfGlyph{{Box(0, 0, 600, 700)}, 600});
  const int v = b.Add(TtfGlyph{{Box(0, 0, 600, 700)}, 600});
  b.Map('A', a);
  b.Map('V', v);
  // "AV" therefore advances 600 - 300 + 600 = 900 units rather than 1200.
  b.Kern(a, v, -300);
  return b;
}

}  // namespace tolva::prompts::testing
