// Installing the runtime: its folder's status, copying a runtime build in or
// building one from the kit, and the log a build leaves.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "builder/build.h"
#include "process/events.h"
#include "runtime_status/copy_build.h"
#include "runtime_status/game_build.h"
#include "runtime_status/operations.h"
#include "runtime_status/status.h"

namespace tolva::runtime::commands {

// Build progress to the pages as "runtime-build-progress".
class ProgressToPages final : public builder::BuildEvents {
 public:
  explicit ProgressToPages(std::shared_ptr<const App> app) : app_(std::move(app)) {}
  void progress(const builder::Progress& p) override;

 private:
  std::shared_ptr<const App> app_;
};

// What an installation uses besides the launcher's folders; tests give their own.
struct BuildServices {
  versions::Registry registry = versions::Registry::bundled();
  builder::Host host = builder::default_host();
  std::atomic<bool>* busy = &builder::BUILDING;
  // Copies a runtime build into the runtime folder.
  std::function<std::expected<void, std::string>(const fs::path& build, const fs::path& runtime)> copy = install::install;
};

// "get_runtime_status"
Answer get_runtime_status(const Locations& where, const versions::Registry& registry = versions::Registry::bundled());

// "install_runtime": copies a runtime build or builds from the kit, then
// answers the new status. Blocks for the whole build: run it on the
// blocking pool.
Answer install_runtime(const Locations& where, bool game_running, builder::BuildEvents& events,
                       const BuildServices& services = {});

// "show_build_log": only a "build.log" inside the builds folder.
Answer show_build_log(const settings::Env& env, const std::string& path,
                      const std::function<std::expected<void, std::string>(const fs::path&)>& reveal);

}  // namespace tolva::runtime::commands
