// Failures are values: an error description the caller passes on or shows.
#pragma once

#include <expected>
#include <string>

namespace tolva::shell {

template <class T = void>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace tolva::shell
