// Any text as a kit's "kit.json".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "builder/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto kit = tolva::builder::parse_kit(text);
  if (kit) {
    // A kit that reads must keep every staged file inside its folders.
    auto escapes = [](const std::filesystem::path& p) {
      bool out = p.is_absolute();
      for (const auto& part : p) out = out || part == "..";
      return out;
    };
    for (const auto& stage : kit->stage)
      if (escapes(stage.from) || escapes(stage.to)) std::abort();
  } else if (kit.error().kind != tolva::builder::BuildError::Kind::wrongKit) {
    std::abort();
  }
  return 0;
}
