// Any text as the launcher's settings file and as the runtime settings file.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tolva::settings::launcher_file_from_toml(text);
  return 0;
}
