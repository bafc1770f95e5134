/*
 * Reads an XEX2 image and returns its addresses, title id, resources and the place of its bytes in
 * the file. Parse checks the fixed header, walks the table of key and value pairs, and then reads
 * the security and resource data. Values that depend on the image's size or load address wait
 * until the walk is over, so the order of the table's entries does not matter for them. A failed
 * check ends the parse through one helper that stores the reason if the caller gave a string for
 * it.
 */
#include "xex_image.h"

#include "rex/memory/endian.h"

namespace rex::xex {
namespace {

bool Read32(std::span<const std::uint8_t> f, std::uint64_t offset, std::uint32_t& out) {
  // The sum is taken in 64 bits, so an offset near 4 GiB cannot wrap. On failure out keeps its
  // value.
  if (offset + 4 > f.size()) return false;
  out = memory::Load<std::uint32_t>(f.data(), static_cast<std::uint32_t>(offset));
  return true;
}

bool Read16(std::span<const std::uint8_t> f, std::uint64_t offset, std::uint16_t& out) {
  if (offset + 2 > f.size()) return false;
  out = memory::Load<std::uint16_t>(f.data(), static_cast<std::uint32_t>(offset));
  return true;
}

std::optional<Image> Fail(std::string* error, const char* why) {
  if (error) *error = why;
  return std::nullopt;
}

}  // namespace

std::optional<Image> Parse(std::span<const std::uint8_t> f, std::string* error) {
  // Keeps each offset that passes the bounds checks within 32 bits, which the casts in Read32 and
  // Read16 need.
  if (f.size() > 0xFFFFFFFFu) return Fail(error, "file too large");
  std::uint32_t magic = 0, pe_offset = 0, security_offset = 0, count = 0;
  if (!Read32(f, 0, magic) || magic != kMagic) return Fail(error, "not an XEX2 image");
  if (!Read32(f, 8, pe_offset) || !Read32(f, 16, security_offset) || !Read32(f, 20, count))
    return Fail(error, "truncated header");
  // The reads above prove at least 24 bytes, so the subtraction cannot wrap. A 40-byte file has
  // room for (40 - 24) / 8 = 2 entries.
  if (count > (f.size() - 24) / 8) return Fail(error, "header count past the end of the file");

  Image image;
  bool have_format = false;
  std::uint32_t resource_info = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t key = 0, value = 0;
    // The results can be ignored: the count check has already covered each pair.
    Read32(f, 24 + 8ull * i, key);
    Read32(f, 28 + 8ull * i, value);
    switch (key) {
      case kHeaderEntryPoint: image.entry_point = value; break;
      case kHeaderImageBaseAddress: image.load_address = value; break;
      case kHeaderExecutionInfo:
        if (!Read32(f, value + 12ull, image.title_id)) return Fail(error, "execution info out of bounds");
        break;
      case kHeaderResourceInfo: resource_info = value; break;
      case kHeaderFileFormatInfo: {
        std::uint16_t encryption = 0, compression = 0;
        if (!Read16(f, value + 4ull, encryption) || !Read16(f, value + 6ull, compression))
          return Fail(error, "file format info out of bounds");
        if (encryption != 0) return Fail(error, "encrypted image");
        if (compression != 0) return Fail(error, "compressed image");
        have_format = true;
        break;
      }
      default: break;
    }
  }
  if (!have_format) return Fail(error, "no file format info");
  std::uint32_t load_address = 0;
  if (!Read32(f, security_offset + std::uint64_t{kSecurityImageSize}, image.image_size) ||
      !Read32(f, security_offset + std::uint64_t{kSecurityLoadAddress}, load_address))
    return Fail(error, "security info out of bounds");
  // A missing or zero base address entry falls back to the security data's address.
  if (image.load_address == 0) image.load_address = load_address;
  if (std::uint64_t{pe_offset} + image.image_size > f.size()) return Fail(error, "image data past the end of the file");
  // Ending exactly at 4 GiB is allowed: 0xFFFF0000 + 0x10000 passes.
  if (std::uint64_t{image.load_address} + image.image_size > 0x1'0000'0000ull)
    return Fail(error, "image does not fit the guest address space");
  image.data_offset = pe_offset;
  if (resource_info != 0) {
    std::uint32_t info_size = 0;
    // The size counts its own four bytes, so 36 means 4 + 2 * 16, two entries.
    if (!Read32(f, resource_info, info_size) || info_size < 4 || resource_info + std::uint64_t{info_size} > f.size())
      return Fail(error, "resource info out of bounds");
    constexpr std::uint32_t kResourceEntry = 16;
    for (std::uint64_t at = resource_info + 4ull; at + kResourceEntry <= resource_info + std::uint64_t{info_size};
         at += kResourceEntry) {
      Resource r;
      // A name of eight characters has no terminator, so the length limit ends it.
      for (std::size_t i = 0; i < 8 && f[at + i] != 0; ++i) r.name.push_back(static_cast<char>(f[at + i]));
      Read32(f, at + 8, r.address);
      Read32(f, at + 12, r.size);
      // A resource outside the image is left out, not trusted.
      if (r.address < image.load_address ||
          std::uint64_t{r.address} - image.load_address + r.size > image.image_size)
        continue;
      image.resources.push_back(std::move(r));
    }
  }
  return image;
}

}  // namespace rex::xex
