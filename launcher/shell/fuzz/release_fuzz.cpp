// Any bytes as the update server's release description: an offer or an error, never a throw.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)tolva::shell::read_release(std::string_view(reinterpret_cast<const char*>(data), size), "0.6.14");
  return 0;
}
