#pragma once
// Title data in the XDBF format: the achievement table, string tables by
// language and images, as a title's executable or a content package's
// spa.bin carries them. All fields are big-endian; every offset is checked.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rex::system {

// Console language numbers.
enum class XLanguage : std::uint32_t {
  kInvalid = 0,
  kEnglish = 1,
  kJapanese = 2,
  kGerman = 3,
  kFrench = 4,
  kSpanish = 5,
  kItalian = 6,
  kKorean = 7,
  kTChinese = 8,
  kPortuguese = 9,
  kSChinese = 10,
  kPolish = 11,
  kRussian = 12,
};

}  // namespace rex::system

namespace rex::system::util {

inline constexpr std::uint32_t kXdbfMagic = 0x58444246;  // "XDBF"

enum XdbfSection : std::uint16_t {
  kMetadata = 1,
  kImage = 2,
  kStringTable = 3,
};

// Ids of the metadata section's entries.
inline constexpr std::uint64_t kXdbfIdAchievements = 0x58414348;  // "XACH"
inline constexpr std::uint64_t kXdbfIdStringDefault = 0x58535443;  // "XSTC"

struct XdbfAchievementTableEntry {
  std::uint16_t id = 0;
  std::uint16_t label_id = 0;
  std::uint16_t description_id = 0;
  std::uint16_t unachieved_id = 0;
  std::uint32_t image_id = 0;
  std::uint16_t gamerscore = 0;
  std::uint16_t reserved0 = 0;
  std::uint32_t flags = 0;
  std::uint32_t reserved1 = 0;
  std::uint32_t reserved2 = 0;  // then 8 bytes more that nothing reads
};
inline constexpr std::size_t kXdbfAchievementEntrySize = 36;

class XdbfWrapper {
 public:
  struct Block {
    const std::uint8_t* data = nullptr;  // null when absent
    std::size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
  };

  XdbfWrapper() = default;
  // Keeps a copy of the bytes; empty when they are not XDBF.
  XdbfWrapper(const std::uint8_t* data, std::size_t size);

  bool is_valid() const { return bytes_ != nullptr; }
  bool empty() const { return !is_valid(); }
  // Entries that would reach past the data are absent.
  Block GetEntry(std::uint16_t section, std::uint64_t id) const;

 private:
  struct Entry {
    std::uint16_t section;
    std::uint64_t id;
    std::size_t offset;
    std::size_t size;
  };
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
  std::vector<Entry> entries_;
};

class XdbfGameData : public XdbfWrapper {
 public:
  using XdbfWrapper::XdbfWrapper;

  // In stored order; a table cut short yields the records that are whole.
  std::vector<XdbfAchievementTableEntry> GetAchievements() const;
  // `language` when the data has its string table, else the data's default
  // language, else English.
  XLanguage GetExistingLanguage(XLanguage language) const;
  // UTF-8; empty when the table or the string is missing.
  std::string GetStringTableEntry(XLanguage language, std::uint16_t id) const;
};

}  // namespace rex::system::util
