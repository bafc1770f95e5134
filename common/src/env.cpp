/*
 * Reads the live environment at each call; a variable set to nothing gives an empty string, not
 * none.
 */
#include "common/env.h"

#include <cstdlib>

namespace tolva::common {

Env process_env() {
  return [](std::string_view name) -> std::optional<std::string> {
    const char* value = std::getenv(std::string(name).c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

}  // namespace tolva::common
