/*
 * Assembles a package file from the names, imports and exports a test has added. Import and Export
 * register the names they need through N and return the object index that later entries can refer
 * to. Build writes header, names, imports, export records and export data in that order, then goes
 * back to fill in the counts and offsets, which are known only once the tables are placed. Build
 * leaves the builder unchanged, so it can be called again after more entries are added.
 */
#include "package_builder.h"

#include <algorithm>

namespace tolva::dlc::ue3::testing {
namespace {

// Bytes of an export record without its net counts: seven 4-byte fields up to the net count's own
// word, an 8-byte name, 8 bytes of flags, a 16-byte GUID and a last word, with the count itself
// making 68. Build must write exactly this much or the data offsets go wrong.
constexpr std::size_t kExportRecordBase = 68;

void Utf16(Writer& w, const std::string& s) {
  // Each byte becomes one unit; a byte 0xC4 followed by 0x80 stands for U+0100
  // so tests can write a character above 0xFF.
  std::vector<std::uint16_t> units;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    if (c == 0xC4 && i + 1 < s.size() && static_cast<std::uint8_t>(s[i + 1]) == 0x80) {
      units.push_back(0x0100);
      ++i;
    } else {
      units.push_back(c);
    }
  }
  units.push_back(0);
  // A negative length marks UTF-16, and it counts the closing zero: "ab" is written as -3 and
  // three units.
  w.I32(-static_cast<std::int32_t>(units.size()));
  for (std::uint16_t u : units) w.U16(u);
}

}  // namespace

std::int32_t PackageBuilder::N(const std::string& text) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].first == text) return static_cast<std::int32_t>(i);
  return AddName(text);
}

std::int32_t PackageBuilder::AddName(const std::string& text, bool utf16) {
  names.emplace_back(text, utf16);
  return static_cast<std::int32_t>(names.size() - 1);
}

std::int32_t PackageBuilder::Import(const std::string& class_package, const std::string& class_name,
                                    std::int32_t outer, const std::string& name) {
  imports.push_back({{N(class_package), 0}, {N(class_name), 0}, outer, {N(name), 0}});
  // The first import is -1 and the first export 1, which leaves 0 for no object.
  return -static_cast<std::int32_t>(imports.size());
}

std::int32_t PackageBuilder::Export(std::int32_t cls, std::int32_t outer, const std::string& name,
                                    Bytes data) {
  BuiltExport e;
  e.cls = cls;
  e.outer = outer;
  e.name = {N(name), 0};
  e.data = std::move(data);
  exports.push_back(std::move(e));
  return static_cast<std::int32_t>(exports.size());
}

Bytes PackageBuilder::Build(Layout* layout) const {
  Layout l;
  Writer w;
  w.U32(tag);
  w.U32(0x02B2'0042);  // versions, not read
  w.I32(0);            // header size, not read
  w.FString(folder);
  w.U32(0);  // package flags
  l.counts = w.b.size();
  for (int i = 0; i < 6; ++i) w.I32(0);  // counts and offsets, filled below
  w.I32(0);                               // depends offset
  w.b.insert(w.b.end(), 32, 0xAB);        // further fields and GUID
  l.generation_count = w.b.size();
  w.I32(static_cast<std::int32_t>(generations.size()));
  for (const auto& g : generations)
    for (std::int32_t v : g) w.I32(v);

  l.names = w.b.size();
  for (const auto& [text, utf16] : names) {
    if (utf16) {
      Utf16(w, text);
    } else {
      w.FString(text);
    }
    w.U64(0x0007'0010'0000'0000);
  }
  l.imports = w.b.size();
  for (const BuiltImport& im : imports) {
    w.WriteName(im.class_package);
    w.WriteName(im.class_name);
    w.I32(im.outer);
    w.WriteName(im.name);
  }
  l.exports = w.b.size();
  std::size_t records = 0;
  // Records vary in length, and each one stores the absolute offset of its data, so their total is
  // needed before the first is written. Two exports with 0 and 2 net counts take 68 + 76 = 144
  // bytes.
  for (const BuiltExport& e : exports) records += kExportRecordBase + 4 * e.net_counts.size();
  std::size_t data_at = l.exports + records;
  for (const BuiltExport& e : exports) {
    l.export_records.push_back(w.b.size());
    l.export_data.push_back(data_at);
    w.I32(e.cls);
    w.I32(e.super);
    w.I32(e.outer);
    w.WriteName(e.name);
    w.I32(e.archetype);
    w.U64(e.flags);
    w.I32(e.size.value_or(static_cast<std::int32_t>(e.data.size())));
    w.I32(e.offset.value_or(static_cast<std::int32_t>(data_at)));
    w.U32(0x8);  // export flags
    w.I32(static_cast<std::int32_t>(e.net_counts.size()));
    for (std::int32_t c : e.net_counts) w.I32(c);
    w.b.insert(w.b.end(), 16, 0xCD);  // GUID
    w.U32(0);
    // Moves on by the real data size even when the record states another, so a false size in one
    // export does not shift the next.
    data_at += e.data.size();
  }
  for (const BuiltExport& e : exports) w.Raw(e.data);

  // The header lists names, exports, imports, although the import table comes before the exports
  // in the file.
  PutBe32(w.b, l.counts, static_cast<std::uint32_t>(names.size()));
  PutBe32(w.b, l.counts + 4, static_cast<std::uint32_t>(l.names));
  PutBe32(w.b, l.counts + 8, static_cast<std::uint32_t>(exports.size()));
  PutBe32(w.b, l.counts + 12, static_cast<std::uint32_t>(l.exports));
  PutBe32(w.b, l.counts + 16, static_cast<std::uint32_t>(imports.size()));
  PutBe32(w.b, l.counts + 20, static_cast<std::uint32_t>(l.imports));
  if (layout) *layout = l;
  return std::move(w.b);
}

void PutBe32(Bytes& b, std::size_t pos, std::uint32_t v) {
  // Overwrites four bytes in place, highest first; at() throws if the position runs past the end.
  for (int i = 0; i < 4; ++i) b.at(pos + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}

}  // namespace tolva::dlc::ue3::testing
