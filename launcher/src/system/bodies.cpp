#include "system/bodies.h"

#include "system/system.h"

namespace tolva::commands {

// The game's title id rides along so the pages name the game with the registry's id, not one of their own.
Reply get_system_info(Request& r) {
  auto info = nlohmann::ordered_json(system::system_info(r.services.system_root));
  info["titleId"] = r.services.known_versions().upper_title_id();
  return info;
}

}  // namespace tolva::commands
