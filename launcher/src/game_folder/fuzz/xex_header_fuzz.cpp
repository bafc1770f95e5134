// Any bytes as the start of a game executable: an answer or none, never a crash.
#include <cstddef>
#include <cstdint>

#include "game_folder/xex_header.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tolva::game_folder::parse_xex_header({data, size});
  return 0;
}
