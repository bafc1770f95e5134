#pragma once
// Builds small XEX2 images as the fixture kit writes them: no encryption, no
// compression, the image bytes right after the headers.
#include <cstdint>
#include <fstream>
#include <filesystem>
#include <vector>

namespace rex::testing {

struct XexSpec {
  std::uint32_t load_address = 0x82000000;
  std::uint32_t entry_point = 0x82000100;
  std::uint32_t title_id = 0x4D5307E6;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(0x200, 0);
  std::uint16_t encryption = 0;
  std::uint16_t compression = 0;
};

inline void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  out[at] = static_cast<std::uint8_t>(v >> 24);
  out[at + 1] = static_cast<std::uint8_t>(v >> 16);
  out[at + 2] = static_cast<std::uint8_t>(v >> 8);
  out[at + 3] = static_cast<std::uint8_t>(v);
}

inline std::vector<std::uint8_t> MakeXex(const XexSpec& layout) {
  constexpr std::size_t kHeaders = 24;
  constexpr std::uint32_t kCount = 4;
  constexpr std::size_t kFormatInfo = kHeaders + 8 * kCount;  // 8 bytes
  constexpr std::size_t kExecInfo = kFormatInfo + 8;          // 24 bytes
  constexpr std::size_t kSecurity = kExecInfo + 24;           // 0x180 bytes
  constexpr std::size_t kPeData = 0x400;
  std::vector<std::uint8_t> out(kPeData, 0);
  Put32(out, 0, 0x58455832);  // "XEX2"
  Put32(out, 4, 1);           // title module
  Put32(out, 8, kPeData);
  Put32(out, 16, kSecurity);
  Put32(out, 20, kCount);
  const std::uint32_t headers[kCount][2] = {
      {0x000003FF, kFormatInfo},
      {0x00010100, layout.entry_point},
      {0x00010201, layout.load_address},
      {0x00040006, kExecInfo},
  };
  for (std::uint32_t i = 0; i < kCount; ++i) {
    Put32(out, kHeaders + 8 * i, headers[i][0]);
    Put32(out, kHeaders + 8 * i + 4, headers[i][1]);
  }
  Put32(out, kFormatInfo, 8);
  Put32(out, kFormatInfo + 4, (std::uint32_t{layout.encryption} << 16) | layout.compression);
  Put32(out, kExecInfo + 12, layout.title_id);
  Put32(out, kSecurity, 0x180);
  Put32(out, kSecurity + 4, static_cast<std::uint32_t>(layout.image.size()));
  Put32(out, kSecurity + 0x110, layout.load_address);
  out.insert(out.end(), layout.image.begin(), layout.image.end());
  return out;
}

inline void WriteXex(const std::filesystem::path& path, const XexSpec& layout) {
  std::filesystem::create_directories(path.parent_path());
  const auto bytes = MakeXex(layout);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace rex::testing
