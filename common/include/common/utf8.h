// Names, paths and program output are bytes; the pages and logs need UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tolva::common {

bool is_utf8(std::string_view bytes);

// Appends one code point (up to U+10FFFF) in its UTF-8 form.
void append_utf8(std::string& out, char32_t code_point);

// Copies valid UTF-8 unchanged and replaces each maximal invalid sequence
// (the Unicode standard's "maximal subpart") with one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tolva::common
