// Text helpers shared by the two settings files: UTF-8 checks, trimming and
// TOML string literals.
#pragma once

#include <string>
#include <string_view>

#include "common/utf8.h"

namespace tolva::settings {

using common::is_utf8;
using common::lossy_utf8;
using common::trim_space;

// `text` as a one-line TOML basic string, quotes included. Quotes,
// backslashes and control characters are escaped and ill-formed UTF-8 becomes
// U+FFFD, so the literal can never end early, span lines or add a key.
std::string toml_string(std::string_view text);

}  // namespace tolva::settings
