/*
 * Starts the game program with its shader preparation arguments, and adds up the size of the
 * stored shader files by walking their folder directly with readdir, so that one failed listing
 * step does not lose the rest.
 */
#include "runtime_status/shaders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>

namespace tolva::runtime::commands {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

}  // namespace

Answer prepare_shaders(std::shared_ptr<const App> app, GameProcess& process, const LaunchServices& services) {
  static const std::vector<std::string> kArgs = {"--kitobj046_only=true", "--fullscreen=false"};
  if (auto r = start_runtime(std::move(app), process, kArgs, services); !r) return std::unexpected(Json(r.error()));
  return Json(nullptr);
}

Answer shader_storage_bytes(const settings::Env& env) {
  auto cache = settings::cache_dir(env);
  if (!cache) return std::unexpected(Json(cache.error()));
  const fs::path store = *cache / "shaders" / "shareable";
  std::unique_ptr<DIR, decltype(&::closedir)> dir(::opendir(store.c_str()), &::closedir);
  // A folder that cannot be opened, such as one not created yet, counts as 0 bytes and not as an
  // error.
  if (!dir) return Json(0);
  std::uint64_t total = 0;
  // An entry that cannot be read is left out and the listing goes on; only
  // errors one after another, as at a folder gone bad, end it.
  for (int failures = 0; failures < 8;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end. A
    // stale value would make the end look like a failure.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (!entry) {
      if (errno == 0) break;
      ++failures;
      continue;
    }
    // Only failures in a row count: seven followed by an entry start again from zero, while the
    // eighth in a row ends the walk with the total so far.
    failures = 0;
    const std::string_view name = entry->d_name;
    // The match is case sensitive and needs a name before the ending, so a file called just
    // ".xpso" is skipped.
    if (name.size() <= 5 || !name.ends_with(".xpso")) continue;
    struct stat st;
    if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      total += static_cast<std::uint64_t>(st.st_size);
  }
  return Json(total);
}

}  // namespace tolva::runtime::commands
