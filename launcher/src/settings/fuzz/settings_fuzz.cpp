// Any text as the launcher's settings file and as the runtime settings file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/runtime_file.h"
#include "settings/settings.h"

namespace {

// The runtime settings file as the launcher reads it and writes it back: what
// it writes must read again, and writing it once more changes nothing.
void runtime_file(std::string_view text) {
  using namespace tolva::settings;
  const std::filesystem::path origin = "tolva.toml";
  auto document = TomlLines::parse(text, origin);
  if (!document) return;
  Settings settings;
  read_settings(document->table(), false, settings);
  settings.game_language = "DEU";
  settings.account = "vastrel";
  auto written = runtime_file_text(text, settings, origin);
  if (!written) return;
  if (!TomlLines::parse(*written, origin)) std::abort();
  auto again = runtime_file_text(*written, settings, origin);
  if (!again || *again != *written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tolva::settings::launcher_file_from_toml(text);
  runtime_file(text);
  return 0;
}
