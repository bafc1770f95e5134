// The text of the registry file, apart from the files so that its fuzz
// target builds on its own.
#include "dlc/dlc.h"

namespace tolva::dlc {

Registry parse_registry(std::string_view text) {
  const auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  Registry registry;
  for (const auto& [key, value] : j.items()) {
    if (!value.is_string()) return {};
    registry[key] = value.get<std::string>();
  }
  return registry;
}

}  // namespace tolva::dlc
