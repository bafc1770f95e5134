/*
 * Answers with the running version's release notes as JSON, or null when that version has none.
 */
#include "release_notes/bodies.h"

#include "release_notes/release_notes.h"
#include "shell/version.h"

namespace tolva::commands {

Reply get_release_notes(Request& r) {
  auto notes = release_notes::current(shell::version_text(r.app.package().parsed));
  if (!notes) return nullptr;
  return nlohmann::ordered_json(*notes);
}

}  // namespace tolva::commands
