#pragma once
// Xbox 360 content packages ("CON ", "LIVE" and "PIRS"): the header's
// metadata and the STFS file system inside, read-only.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "rex/filesystem/virtual_file_system.h"
#include "rex/system/xdbf.h"

namespace rex::filesystem {

struct XContentMetadata {
  static constexpr std::uint32_t kMarketplaceContent = 2;

  std::uint32_t content_type = 0;
  // The execution info's title id.
  std::uint32_t title_id = 0;
  // 20 bytes at 0x32C: the package's content id.
  std::uint8_t content_id[20] = {};
  // Empty for a language the header has no name for.
  std::u16string display_name(system::XLanguage language) const;

  std::vector<std::u16string> display_names;  // by language, English first
};

class StfsContainerDevice : public Device {
 public:
  StfsContainerDevice(std::string_view mount_path, const std::filesystem::path& package);
  ~StfsContainerDevice() override;
  // False when the file is no readable STFS package; every table is checked
  // against the file's size.
  bool Initialize() override;
  Entry* ResolvePath(std::string_view path) override;
  const XContentMetadata& metadata() const { return metadata_; }
  // Every entry below the root, parents before their children.
  std::vector<Entry*> AllEntries();

  class StfsEntry;

 private:
  friend class StfsEntry;
  // File offset of a data block; false when it lies past the file.
  bool BlockOffset(std::uint32_t block, std::uint64_t& offset) const;
  // The block after `block` in its chain; false when the hash table cannot be read.
  bool NextBlock(std::uint32_t block, std::uint32_t& next);
  bool ReadAt(std::uint64_t offset, void* out, std::size_t size);

  std::filesystem::path path_;
  std::mutex file_mutex_;
  std::ifstream file_;
  std::uint64_t file_size_ = 0;
  XContentMetadata metadata_;
  std::uint64_t first_block_offset_ = 0;
  std::uint32_t allocated_blocks_ = 0;
  // One hash table a level (female packages) or two.
  bool two_tables_ = false;
  bool top_second_copy_ = false;
  std::unique_ptr<StfsEntry> root_;
  std::vector<std::unique_ptr<StfsEntry>> entries_;
};

}  // namespace rex::filesystem
