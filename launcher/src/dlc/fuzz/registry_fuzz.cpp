// Any text as the content registry file "dlc-packages.json".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dlc/dlc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto registry = tolva::dlc::parse_registry(text);
  // What the launcher writes back reads as the same registry.
  if (!registry.empty() && tolva::dlc::parse_registry(nlohmann::json(registry).dump(2)) != registry) std::abort();
  return 0;
}
