#pragma once
// Text conversion between UTF-8 and UTF-16. Invalid input never fails: each
// broken sequence becomes U+FFFD.
#include <string>
#include <string_view>

namespace rex::string {

std::u16string to_utf16(std::string_view utf8);
std::string to_utf8(std::u16string_view utf16);

}  // namespace rex::string
