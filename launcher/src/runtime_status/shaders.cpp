#include "runtime_status/shaders.h"

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>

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
  std::uint64_t total = 0;
  std::error_code ec;
  fs::directory_iterator it(*cache / "shaders" / "shareable", ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() != ".xpso") continue;
    struct stat st;
    if (::lstat(it->path().c_str(), &st) == 0) total += static_cast<std::uint64_t>(st.st_size);
  }
  return Json(total);
}

}  // namespace tolva::runtime::commands
