#pragma once
// XEX2 images that are neither encrypted nor compressed: the header fields
// the runtime needs and where the image bytes are.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace rex::xex {

inline constexpr std::uint32_t kMagic = 0x58455832;  // "XEX2"
inline constexpr std::uint32_t kHeaderResourceInfo = 0x000002FF;
inline constexpr std::uint32_t kHeaderFileFormatInfo = 0x000003FF;
inline constexpr std::uint32_t kHeaderEntryPoint = 0x00010100;
inline constexpr std::uint32_t kHeaderImageBaseAddress = 0x00010201;
inline constexpr std::uint32_t kHeaderExecutionInfo = 0x00040006;
inline constexpr std::uint32_t kSecurityImageSize = 0x004;
inline constexpr std::uint32_t kSecurityLoadAddress = 0x110;

// A named block of the loaded image (the title's XDBF data is named by the
// title id in eight upper-case hex digits).
struct Resource {
  std::string name;
  std::uint32_t address = 0;
  std::uint32_t size = 0;
};

struct Image {
  std::uint32_t load_address = 0;
  std::uint32_t entry_point = 0;
  std::uint32_t title_id = 0;
  std::size_t data_offset = 0;  // image bytes in the file
  std::uint32_t image_size = 0;
  std::vector<Resource> resources;  // each lies inside the image
};

// Every offset and size is checked against the file; a failure names the reason.
std::optional<Image> Parse(std::span<const std::uint8_t> file, std::string* error);

}  // namespace rex::xex
