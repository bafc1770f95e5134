/*
 * Opens the folder holding a path through xdg-open, or the path itself when it has no parent part.
 */
#include "settings/reveal.h"

#include "host_env/command.h"
#include "host_env/host_env.h"

namespace tolva::settings {

std::expected<void, std::string> reveal(const std::filesystem::path& path) {
  const std::filesystem::path parent = path.parent_path();
  os::Command command("xdg-open");
  host_env::use_host_env(command);
  command.arg(parent.empty() ? path.string() : parent.string());
  auto child = command.spawn();
  if (!child) return std::unexpected("cannot start xdg-open: " + child.error());
  (void)child->wait();
  // Success means only that xdg-open started and was waited for; its exit result is dropped.
  return {};
}

}  // namespace tolva::settings
