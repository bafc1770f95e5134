#pragma once
// The defaults file beside the game program: every registered flag with its
// description and default, one "name = value" line each.
#include <string>
#include <string_view>

namespace rex::cvar {

// The file's text, flags grouped by category and sorted by name.
std::string DefaultsFileText();

// Makes `text` the flag's registered default (what ResetToDefault and the
// defaults file give) without changing its value now; false for an unknown
// flag or a text it refuses.
bool SetRegisteredDefault(std::string_view name, std::string_view text);

// `text` as a TOML basic string, escaped; invalid UTF-8 becomes U+FFFD.
std::string TomlString(std::string_view text);

}  // namespace rex::cvar
