// The runtime settings file "runtime/tolva.toml": a flat TOML file whose keys
// are the game program's runtime flags. The launcher changes only its own
// keys and keeps every other line as it was.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/settings.h"
#include "settings/toml_lines.h"

namespace tolva::settings {

// Put in front of a file that was empty, followed by one empty line.
inline constexpr std::string_view kRuntimeHeader =
    "# Tolva runtime settings.\n"
    "#\n"
    "# Written by the launcher and by the in-game settings menu (F4). Every key is a runtime setting\n"
    "# (cvar) name; tolva.default.toml, beside the runtime, documents all of them.\n";

// The console's language and country numbers of a game language code.
struct LanguageNumbers {
  std::string_view code;
  int language;
  std::optional<int> country;
};
// Codes are compared exactly ("DEU", not "deu"); unknown codes give nothing.
std::optional<LanguageNumbers> language_numbers(std::string_view code);

// Applies the record's runtime keys to the document, in the file's key order.
std::expected<void, std::string> apply_settings(TomlLines& document, const Settings& settings);

// The new text of the runtime settings file for `settings`, given its old
// text; `origin` names the file in errors.
std::expected<std::string, std::string> runtime_file_text(std::string_view old_text,
                                                          const Settings& settings,
                                                          const std::filesystem::path& origin);

// Fills the record's runtime fields (game folder, user name, full screen,
// render resolution, overlay key) from the parsed file. `resolution_auto`
// decides the old-style render resolution.
void read_settings(const toml::table& file, bool resolution_auto, Settings& settings);

}  // namespace tolva::settings
