// Text helpers shared by the two settings files: UTF-8 checks, trimming and
// TOML string literals.
#pragma once

#include <string>
#include <string_view>

namespace tolva::settings {

// True when `text` is well-formed UTF-8.
bool is_utf8(std::string_view text);

// `text` with each ill-formed UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view text);

// `text` without Unicode white space at either end.
std::string_view trim_space(std::string_view text);

// `text` as a one-line TOML basic string, quotes included. Quotes,
// backslashes and control characters are escaped and ill-formed UTF-8 becomes
// U+FFFD, so the literal can never end early, span lines or add a key.
std::string toml_string(std::string_view text);

}  // namespace tolva::settings
