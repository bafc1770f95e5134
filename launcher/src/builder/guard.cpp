#include "builder/guard.h"

#include <cstring>

#include "builder/build.h"
#include "builder/text.h"

namespace tolva::builder {

namespace fs = std::filesystem;

std::expected<RuntimeGuard, RuntimeGuard::Refusal> RuntimeGuard::take(const fs::path& runtime, bool shared) {
  const fs::path file = lock_file(runtime);
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  auto lock = common::lock_file(file, !shared, true);
  if (lock) return RuntimeGuard(*std::move(lock));
  if (!lock.error().busy)
    return std::unexpected(Refusal{false, false, lossy_utf8(file.string()) + ": " + std::strerror(lock.error().error)});
  // Games alone let a share be taken: the answer can tell them from a build.
  const bool game = !shared && common::lock_file(file, false, false).has_value();
  return std::unexpected(Refusal{true, game, {}});
}

}  // namespace tolva::builder
