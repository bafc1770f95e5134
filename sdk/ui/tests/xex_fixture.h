#pragma once
// Builds small XEX2 images as the fixture kit writes them: no encryption, no
// compression, the image bytes right after the headers.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <string>
#include <vector>

namespace rex::testing {

struct XexShape {
  std::uint32_t load_address = 0x82000000;
  std::uint32_t entry_point = 0x82000100;
  std::uint32_t title_id = 0x4D5307E6;
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(0x200, 0);
  std::uint16_t encryption = 0;
  std::uint16_t compression = 0;
  // The title's XDBF data, appended to the image as the resource named by
  // the title id; none when empty.
  std::vector<std::uint8_t> xdbf = {};
  std::string xdbf_name = {};  // empty: the title id's
};

inline void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  out[at] = static_cast<std::uint8_t>(v >> 24);
  out[at + 1] = static_cast<std::uint8_t>(v >> 16);
  out[at + 2] = static_cast<std::uint8_t>(v >> 8);
  out[at + 3] = static_cast<std::uint8_t>(v);
}

inline std::vector<std::uint8_t> MakeXex(const XexShape& layout) {
  constexpr std::size_t kHeaders = 24;
  const std::uint32_t kCount = layout.xdbf.empty() ? 4 : 5;
  const std::size_t kFormatInfo = kHeaders + 8 * kCount;  // 8 bytes
  const std::size_t kExecInfo = kFormatInfo + 8;          // 24 bytes
  const std::size_t kSecurity = kExecInfo + 24;           // 0x180 bytes
  constexpr std::size_t kResourceInfo = 0x380;            // 20 bytes
  constexpr std::size_t kPeData = 0x400;
  std::vector<std::uint8_t> out(kPeData, 0);
  Put32(out, 0, 0x58455832);  // "XEX2"
  Put32(out, 4, 1);           // title module
  Put32(out, 8, kPeData);
  Put32(out, 16, kSecurity);
  Put32(out, 20, kCount);
  const std::uint32_t headers[5][2] = {
      {0x000003FF, static_cast<std::uint32_t>(kFormatInfo)},
      {0x00010100, layout.entry_point},
      {0x00010201, layout.load_address},
      {0x00040006, static_cast<std::uint32_t>(kExecInfo)},
      {0x000002FF, static_cast<std::uint32_t>(kResourceInfo)},
  };
  for (std::uint32_t i = 0; i < kCount; ++i) {
    Put32(out, kHeaders + 8 * i, headers[i][0]);
    Put32(out, kHeaders + 8 * i + 4, headers[i][1]);
  }
  Put32(out, kFormatInfo, 8);
  Put32(out, kFormatInfo + 4, (std::uint32_t{layout.encryption} << 16) | layout.compression);
  Put32(out, kExecInfo + 12, layout.title_id);
  std::vector<std::uint8_t> image = layout.image;
  if (!layout.xdbf.empty()) {
    char name[9];
    std::snprintf(name, sizeof name, "%08X", layout.title_id);
    if (!layout.xdbf_name.empty()) std::snprintf(name, sizeof name, "%-8.8s", layout.xdbf_name.c_str());
    Put32(out, kResourceInfo, 20);
    for (int i = 0; i < 8; ++i) out[kResourceInfo + 4 + i] = static_cast<std::uint8_t>(name[i]);
    Put32(out, kResourceInfo + 12, layout.load_address + static_cast<std::uint32_t>(image.size()));
    Put32(out, kResourceInfo + 16, static_cast<std::uint32_t>(layout.xdbf.size()));
    image.insert(image.end(), layout.xdbf.begin(), layout.xdbf.end());
  }
  Put32(out, kSecurity, 0x180);
  Put32(out, kSecurity + 4, static_cast<std::uint32_t>(image.size()));
  Put32(out, kSecurity + 0x110, layout.load_address);
  out.insert(out.end(), image.begin(), image.end());
  return out;
}

inline void WriteXex(const std::filesystem::path& path, const XexShape& layout) {
  std::filesystem::create_directories(path.parent_path());
  const auto bytes = MakeXex(layout);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace rex::testing
