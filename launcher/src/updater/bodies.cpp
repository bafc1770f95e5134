/*
 * Turns what the updater returns into command replies. An absent update becomes JSON null, a
 * present one its ordered JSON object, and a failure the error side of the reply.
 */
#include "updater/bodies.h"

#include "process/shell_app.h"
#include "updater/updater.h"

namespace tolva::commands {

using nlohmann::ordered_json;

Reply update_state(Request& r) {
  auto update = r.app.state<updater::UpdateState>()->get();
  if (!update) return nullptr;
  return ordered_json(*update);
}

Reply check_for_update(Request& r) {
  auto found = updater::check(r.app);
  // Two layers: the outer one carries an error, the inner one is empty when nothing is offered.
  if (!found) return std::unexpected(ordered_json(found.error()));
  if (!*found) return nullptr;
  return ordered_json(**found);
}

Reply install_update(Request& r) {
  if (auto failed = updater::install(r.app, runtime::game_running(r.app))) return std::unexpected(ordered_json(*failed));
  return nullptr;
}

Reply finish_update(Request& r) {
  auto update = updater::finish(r.app);
  if (!update) return nullptr;
  return ordered_json(*update);
}

Reply end_update_check(Request& r) { return updater::end_check(r.app); }

}  // namespace tolva::commands
