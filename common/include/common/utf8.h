// Names, paths and program output are bytes; the pages and logs need UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace tolva::common {

bool is_utf8(std::string_view bytes);

// Copies valid UTF-8 unchanged and replaces each maximal invalid sequence
// (the Unicode standard's "maximal subpart") with one U+FFFD.
std::string lossy_utf8(std::string_view bytes);

}  // namespace tolva::common
