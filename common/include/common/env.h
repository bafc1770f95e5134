// The environment variables a program reads, passed in so that tests set their own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tolva::common {

// Looks up an environment variable.
using Env = std::function<std::optional<std::string>(std::string_view name)>;
// The process's own environment.
Env process_env();

}  // namespace tolva::common
