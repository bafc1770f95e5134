/*
 * Finds the running program's folder and the user's data folder from what the system and the
 * environment report, creating neither.
 */
#include "rex/filesystem.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace rex::filesystem {

std::filesystem::path GetExecutableFolder() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

std::filesystem::path GetUserFolder() {
  // Only an absolute path counts; a relative or empty value falls through to HOME.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || !*home) {
    const passwd* pw = getpwuid(getuid());
    home = pw && pw->pw_dir ? pw->pw_dir : "/tmp";
  }
  return std::filesystem::path(home) / ".local" / "share";
}

}  // namespace rex::filesystem
