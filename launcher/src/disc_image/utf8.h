#pragma once
// Names and paths from the player's files are bytes; the front end needs UTF-8.
#include <string>
#include <string_view>

namespace tolva::disc_image {

// Copies valid UTF-8 unchanged and replaces each maximal invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

bool is_utf8(std::string_view bytes);

}  // namespace tolva::disc_image
