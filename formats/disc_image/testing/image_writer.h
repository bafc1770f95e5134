#pragma once
// Builds Xbox 360 disc images and game executables for tests: valid ones with
// nested folders at any partition base, and damaged ones (raw tables and
// entries pointing anywhere).
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "disc_image/disc_image.h"

namespace tolva::disc_image::fixture {

// A deterministic byte stream of any length, so large files need no memory.
void fill_pattern(std::uint32_t seed, std::uint64_t offset, std::span<std::uint8_t> out);
std::string pattern_bytes(std::uint32_t seed, std::uint64_t size);

// One directory table entry as it is stored.
struct RawEntry {
  std::uint16_t left = 0;   // position of the left child, in 4-byte units
  std::uint16_t right = 0;  // position of the right child
  std::uint32_t sector = 0;
  std::uint32_t size = 0;
  std::uint8_t attributes = 0;  // 0x10: directory
  std::string name{};
};

// Writes entries at chosen positions of a table, for hand-made (often broken) trees.
class TableBuilder {
 public:
  TableBuilder& at(std::uint16_t position, const RawEntry& entry);
  TableBuilder& resize(std::size_t size);
  std::vector<std::uint8_t> bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Where each path of a written image ended up.
struct Layout {
  std::uint64_t size = 0;                // of the image file
  std::map<std::string, Entry> entries;  // by path as added ("" is the root)
};

class ImageWriter {
 public:
  static constexpr std::uint32_t kRootSector = 33;  // right after the descriptor

  explicit ImageWriter(std::uint64_t base);
  ImageWriter() : ImageWriter(0) {}
  ~ImageWriter();
  ImageWriter(ImageWriter&&) noexcept;
  ImageWriter& operator=(ImageWriter&&) noexcept;

  // Paths use "/"; the folders on the way are created.
  ImageWriter& file(std::string_view path, std::string contents);
  ImageWriter& pattern_file(std::string_view path, std::uint64_t size, std::uint32_t seed);
  ImageWriter& folder(std::string_view path);
  // An entry in `folder` written as given, pointing anywhere.
  ImageWriter& raw_entry(std::string_view folder, std::string name, std::uint32_t sector,
                         std::uint32_t size, bool directory);
  // The folder's table is these bytes instead of one made from its children.
  ImageWriter& raw_table(std::string_view folder, std::vector<std::uint8_t> table);
  // The root table the descriptor names, in place of the real one.
  ImageWriter& descriptor_root(std::uint32_t sector, std::uint32_t size);
  ImageWriter& magic(std::string magic);

  // Writes a sparse image file, so large bases and files cost little disk.
  Layout write(const std::filesystem::path& out) const;

 private:
  struct Node;
  Node& node(std::string_view path);
  std::uint64_t base_;
  std::unique_ptr<Node> root_;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> descriptor_root_;
  std::string magic_ = "MICROSOFT*XBOX*MEDIA";
};

// A "default.xex" header with the fields the game folder check reads.
struct FakeXex {
  std::uint32_t title_id = 0;
  std::uint32_t media_id = 0;
  std::uint32_t image_offset = 0x1000;  // where `image` starts in the file
  bool execution_info = true;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> other_entries{};  // written before it
  std::optional<std::uint32_t> header_image_offset{};    // written in place of image_offset
  std::optional<std::uint32_t> execution_info_offset{};  // written in place of the real one
  std::string image = "image data";
};
std::string xex_bytes(const FakeXex& xex);

}  // namespace tolva::disc_image::fixture
