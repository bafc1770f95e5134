#include "settings/reveal.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>

namespace tolva::settings {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kOpener = "xdg-open";
constexpr std::string_view kDefaultPath = "/usr/local/bin:/usr/bin:/bin";

std::optional<fs::path> find_program(std::string_view name, const std::vector<std::string>& environment) {
  std::string_view search = kDefaultPath;
  for (const auto& entry : environment)
    if (entry.starts_with("PATH=")) search = std::string_view(entry).substr(5);
  while (true) {
    const std::size_t colon = search.find(':');
    const std::string_view dir = search.substr(0, colon);
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    search.remove_prefix(colon + 1);
  }
}

}  // namespace

std::expected<void, std::string> reveal(const fs::path& path, const std::vector<std::string>& environment) {
  const fs::path parent = path.parent_path();
  const std::string folder = parent.empty() ? path.string() : parent.string();

  const auto program = find_program(kOpener, environment);
  if (!program) return std::unexpected("cannot start xdg-open: " + std::string(std::strerror(ENOENT)));

  std::string name(kOpener);
  char* argv[] = {name.data(), const_cast<char*>(folder.c_str()), nullptr};
  std::vector<char*> envp;
  for (const auto& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  pid_t pid = 0;
  if (const int error = ::posix_spawn(&pid, program->c_str(), nullptr, nullptr, argv, envp.data()); error != 0)
    return std::unexpected("cannot start xdg-open: " + std::string(std::strerror(error)));
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return {};
}

}  // namespace tolva::settings
