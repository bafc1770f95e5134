// Any bytes as a coalesced text bundle: parsed or refused, and what parses writes back.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "menu/coalesced.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> blob(data, data + size);
  if (auto bundle = tolva::menu::ParseCoalesced(blob)) (void)tolva::menu::SerializeCoalesced(*bundle);
  return 0;
}
