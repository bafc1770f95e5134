// Base64 with the standard alphabet and padding.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::common {

std::string base64_encode(std::span<const std::uint8_t> bytes);
// Only canonical text (the bits padding drops are zero); none for any other.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace tolva::common
