/*
 * Parses a block made of a header, an entry table, a free table and data, and looks up
 * achievements and strings in it. The constructor checks the sizes, copies the bytes and keeps the
 * entries whose data fits. GetEntry hands out views into that copy by section and id, and
 * XdbfGameData decodes them. Input that is refused leaves the wrapper empty, so lookups come back
 * empty.
 */
#include "rex/system/xdbf.h"

#include "rex/memory/endian.h"

namespace rex::system::util {
namespace {

constexpr std::size_t kHeaderSize = 24;
constexpr std::size_t kEntrySize = 18;
constexpr std::size_t kFreeEntrySize = 8;
// "XACH" and "XSTR" blocks: magic, version, size, then a u16 count.
constexpr std::size_t kTableHeaderSize = 14;
constexpr std::uint32_t kAchievementsMagic = 0x58414348;  // "XACH"
constexpr std::uint32_t kStringsMagic = 0x58535452;       // "XSTR"
constexpr std::uint32_t kStringDefaultMagic = 0x58535443;  // "XSTC"

template <typename T>
T At(const std::uint8_t* p, std::size_t offset) {
  return memory::Load<T>(p + offset, 0);
}

}  // namespace

XdbfWrapper::XdbfWrapper(const std::uint8_t* data, std::size_t size) {
  if (!data || size < kHeaderSize || At<std::uint32_t>(data, 0) != kXdbfMagic) return;
  const std::uint64_t entry_table = At<std::uint32_t>(data, 8);
  const std::uint64_t entry_count = At<std::uint32_t>(data, 12);
  const std::uint64_t free_table = At<std::uint32_t>(data, 16);
  // The header gives the table's room and the rows in use; more rows than room means a broken
  // header.
  if (entry_count > entry_table) return;
  // Both tables take their full room, used or not: 512 entries and 512 free rows put the data at
  // 24 + 9216 + 4096 = 13336. In 64 bits these products cannot wrap.
  const std::uint64_t data_start = kHeaderSize + entry_table * kEntrySize + free_table * kFreeEntrySize;
  if (data_start > size) return;
  std::vector<Entry> entries;
  for (std::uint64_t i = 0; i < entry_count; ++i) {
    const std::size_t at = kHeaderSize + static_cast<std::size_t>(i) * kEntrySize;
    const std::uint64_t offset = At<std::uint32_t>(data, at + 10), length = At<std::uint32_t>(data, at + 14);
    // Offsets count from data_start. An entry that reaches past the end is dropped alone, and the
    // others stay usable.
    if (offset + length > size - data_start) continue;
    entries.push_back({At<std::uint16_t>(data, at), At<std::uint64_t>(data, at + 2),
                       static_cast<std::size_t>(data_start + offset), static_cast<std::size_t>(length)});
  }
  // Set only after every check, because GetEntry takes a null bytes_ as "nothing loaded". Blocks
  // point into this copy, not into the caller's buffer.
  bytes_ = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  entries_ = std::move(entries);
}

// If a section and id occur twice, the first row wins.
XdbfWrapper::Block XdbfWrapper::GetEntry(std::uint16_t section, std::uint64_t id) const {
  if (!bytes_) return {};
  for (const auto& e : entries_)
    if (e.section == section && e.id == id) return {bytes_->data() + e.offset, e.size};
  return {};
}

std::vector<XdbfAchievementTableEntry> XdbfGameData::GetAchievements() const {
  std::vector<XdbfAchievementTableEntry> out;
  const Block block = GetEntry(kMetadata, kXdbfIdAchievements);
  if (!block || block.size < kTableHeaderSize || At<std::uint32_t>(block.data, 0) != kAchievementsMagic) return out;
  const std::size_t count = At<std::uint16_t>(block.data, 12);
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t at = kTableHeaderSize + i * kXdbfAchievementEntrySize;
    // The count may promise more rows than the block holds; the complete ones are still returned.
    if (at + kXdbfAchievementEntrySize > block.size) break;
    const std::uint8_t* p = block.data + at;
    out.push_back({At<std::uint16_t>(p, 0), At<std::uint16_t>(p, 2), At<std::uint16_t>(p, 4), At<std::uint16_t>(p, 6),
                   At<std::uint32_t>(p, 8), At<std::uint16_t>(p, 12), At<std::uint16_t>(p, 14),
                   At<std::uint32_t>(p, 16), At<std::uint32_t>(p, 20), At<std::uint32_t>(p, 24)});
  }
  return out;
}

// Tries the wanted language, then the file's own default, then English, which is returned without
// checking that its table exists.
XLanguage XdbfGameData::GetExistingLanguage(XLanguage language) const {
  if (GetEntry(kStringTable, static_cast<std::uint64_t>(language))) return language;
  const Block block = GetEntry(kMetadata, kXdbfIdStringDefault);
  if (block && block.size >= 16 && At<std::uint32_t>(block.data, 0) == kStringDefaultMagic) {
    const auto fallback = static_cast<XLanguage>(At<std::uint32_t>(block.data, 12));
    if (GetEntry(kStringTable, static_cast<std::uint64_t>(fallback))) return fallback;
  }
  return XLanguage::kEnglish;
}

std::string XdbfGameData::GetStringTableEntry(XLanguage language, std::uint16_t id) const {
  const Block block = GetEntry(kStringTable, static_cast<std::uint64_t>(language));
  if (!block || block.size < kTableHeaderSize || At<std::uint32_t>(block.data, 0) != kStringsMagic) return {};
  const std::size_t count = At<std::uint16_t>(block.data, 12);
  std::size_t at = kTableHeaderSize;
  // Rows vary in length, so they must be walked in order: a 5-byte text whose row starts at 14
  // puts the next row at 14 + 4 + 5 = 23.
  for (std::size_t i = 0; i < count && at + 4 <= block.size; ++i) {
    const std::uint16_t string_id = At<std::uint16_t>(block.data, at);
    const std::size_t length = At<std::uint16_t>(block.data, at + 2);
    at += 4;
    // `at` is at most block.size here, so the subtraction cannot wrap.
    if (length > block.size - at) break;
    if (string_id == id) return std::string(reinterpret_cast<const char*>(block.data + at), length);
    at += length;
  }
  return {};
}

}  // namespace rex::system::util
