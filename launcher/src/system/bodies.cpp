#include "system/bodies.h"

#include <cctype>

#include "system/system.h"

namespace tolva::commands {

// The game's title id rides along so the pages name the game with the registry's id, not one of their own.
Reply get_system_info(Request& r) {
  auto info = nlohmann::ordered_json(system::system_info(r.services.system_root));
  auto title = r.services.known_versions().title_id;
  for (auto& c : title) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  info["titleId"] = title;
  return info;
}

}  // namespace tolva::commands
