/*
 * Answers the graphics card request by finding the runtime folder from the environment and listing
 * its cards; either step's error becomes the reply's error.
 */
#include "gpus/bodies.h"

#include "gpus/gpus.h"
#include "settings/folders.h"

namespace tolva::commands {

Reply list_gpus(Request& r) {
  using nlohmann::ordered_json;
  auto runtime = settings::runtime_dir(r.services.env);
  if (!runtime) return std::unexpected(ordered_json(runtime.error()));
  auto list = gpus::list(*runtime);
  if (!list) return std::unexpected(ordered_json(list.error()));
  return ordered_json(*list);
}

}  // namespace tolva::commands
