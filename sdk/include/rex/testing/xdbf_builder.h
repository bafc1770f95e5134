/*
 * Serialises a list of typed entries into one big-endian XDBF image. The named setters encode
 * their data and pass it to Entry, which keeps it in call order; Build then writes the header, one
 * record for each entry, a free-space record and finally the payloads in that same order. Nothing
 * is sorted or merged, so adding the same section and id twice yields two records.
 */
#pragma once
// Writes XDBF title data for tests: achievement tables, string tables by
// language, images and the default language.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "rex/system/xdbf.h"

namespace rex::testing {

class XdbfBuilder {
 public:
  XdbfBuilder& Entry(std::uint16_t section, std::uint64_t id, std::vector<std::uint8_t> bytes) {
    entries_.push_back({section, id, std::move(bytes)});
    return *this;
  }
  XdbfBuilder& Achievements(const std::vector<system::util::XdbfAchievementTableEntry>& list) {
    std::vector<std::uint8_t> b;
    // The size constant has to equal what the loop below writes for one achievement, or the size
    // field and the data disagree.
    Table(b, 0x58414348, list.size() * system::util::kXdbfAchievementEntrySize, list.size());
    for (const auto& a : list) {
      U16(b, a.id), U16(b, a.label_id), U16(b, a.description_id), U16(b, a.unachieved_id);
      U32(b, a.image_id), U16(b, a.gamerscore), U16(b, a.reserved0), U32(b, a.flags);
      U32(b, a.reserved1), U32(b, a.reserved2), U32(b, 0), U32(b, 0);  // 36 bytes a record
    }
    return Entry(system::util::kMetadata, system::util::kXdbfIdAchievements, std::move(b));
  }
  XdbfBuilder& Strings(system::XLanguage language, const std::vector<std::pair<std::uint16_t, std::string>>& strings) {
    std::vector<std::uint8_t> body;
    for (const auto& [id, text] : strings) {
      // The length counts bytes, and no terminator follows: id 5 with "Hi" becomes 00 05 00 02 48
      // 69.
      U16(body, id), U16(body, static_cast<std::uint16_t>(text.size()));
      body.insert(body.end(), text.begin(), text.end());
    }
    std::vector<std::uint8_t> b;
    Table(b, 0x58535452, body.size(), strings.size());
    b.insert(b.end(), body.begin(), body.end());
    return Entry(system::util::kStringTable, static_cast<std::uint64_t>(language), std::move(b));
  }
  XdbfBuilder& DefaultLanguage(system::XLanguage language) {
    std::vector<std::uint8_t> b;
    // Written without Table because the size field here is exactly 4, the language's width, with
    // no 16-bit count before it.
    U32(b, 0x58535443), U32(b, 1), U32(b, 4), U32(b, static_cast<std::uint32_t>(language));
    return Entry(system::util::kMetadata, system::util::kXdbfIdStringDefault, std::move(b));
  }
  XdbfBuilder& Image(std::uint64_t id, std::vector<std::uint8_t> png) {
    return Entry(system::util::kImage, id, std::move(png));
  }

  std::vector<std::uint8_t> Build() const {
    std::vector<std::uint8_t> out;
    const auto count = static_cast<std::uint32_t>(entries_.size());
    U32(out, system::util::kXdbfMagic), U32(out, 0x10000), U32(out, count), U32(out, count), U32(out, 1), U32(out, 0);
    std::uint32_t offset = 0;
    for (const auto& e : entries_) {
      // Offsets count from the first payload byte, not from the start of the output. Payloads of
      // 10 and 20 bytes get offsets 0 and 10, and their area begins at byte 68: 24 of header, two
      // 18-byte records and the 8-byte free-space record.
      U16(out, e.section), U64(out, e.id), U32(out, offset), U32(out, static_cast<std::uint32_t>(e.bytes.size()));
      offset += static_cast<std::uint32_t>(e.bytes.size());
    }
    U32(out, 0), U32(out, 0);  // the one free-space record
    for (const auto& e : entries_) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
  }

 private:
  struct Item {
    std::uint16_t section;
    std::uint64_t id;
    std::vector<std::uint8_t> bytes;
  };
  static void U16(std::vector<std::uint8_t>& b, std::uint16_t v) {
    b.push_back(static_cast<std::uint8_t>(v >> 8)), b.push_back(static_cast<std::uint8_t>(v));
  }
  static void U32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    U16(b, static_cast<std::uint16_t>(v >> 16)), U16(b, static_cast<std::uint16_t>(v));
  }
  static void U64(std::vector<std::uint8_t>& b, std::uint64_t v) {
    U32(b, static_cast<std::uint32_t>(v >> 32)), U32(b, static_cast<std::uint32_t>(v));
  }
  static void Table(std::vector<std::uint8_t>& b, std::uint32_t magic, std::size_t size, std::size_t count) {
    // The extra 2 covers the count field that follows, so two 36-byte records give a size of 74.
    U32(b, magic), U32(b, 1), U32(b, static_cast<std::uint32_t>(size + 2)), U16(b, static_cast<std::uint16_t>(count));
  }
  std::vector<Item> entries_;
};

}  // namespace rex::testing
