// Semantic versions: the package's own and the ones an update offers.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "shell/result.h"

namespace tolva::shell {

struct Version {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // after "-", empty when none
  std::string build;  // after "+", ignored in comparisons

  // Semantic-version precedence: a pre-release sorts before its release.
  std::strong_ordering operator<=>(const Version& other) const;
  bool operator==(const Version& other) const { return (*this <=> other) == 0; }
};

// "MAJOR.MINOR.PATCH[-PRE][+BUILD]"; numbers without leading zeros.
Result<Version> parse_version(std::string_view text);

// "MAJOR.MINOR.PATCH" with the pre-release and build parts the version has.
std::string version_text(const Version& v);

}  // namespace tolva::shell
