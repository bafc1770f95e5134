// The self-update facility: asks the update endpoint for the newest release,
// downloads its package, checks the package's Ed25519 signature with the
// configured public key and installs it beside the running program. Nothing
// that was downloaded is unpacked before its signature holds.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/result.h"
#include "shell/version.h"

namespace tolva::shell {

inline constexpr std::string_view kUpdatePlatform = "linux-amd64";

struct UpdaterConfig {
  std::string endpoint;  // the release description "latest.json"
  std::string pubkey;    // 152 Base64 characters
  std::string running;   // the running version
  std::filesystem::path program;  // the installed program, replaced by install()
  std::chrono::seconds check_limit{15};
  std::chrono::seconds stall_limit{60};  // a download that receives nothing this long fails
};

// Reads the "updater" plug-in settings ("endpoints", "pubkey").
Result<UpdaterConfig> updater_config(const nlohmann::ordered_json& plugin, std::string running,
                                     std::filesystem::path program);

struct UpdateFound {
  std::string version;
  std::string current_version;
  std::optional<std::string> body;  // the release's notes
};

using ChunkHandler = std::function<void(std::size_t length, std::optional<std::uint64_t> content_length)>;

// What a release description (the update server's JSON) offers this
// platform when it is newer than `running`, read without trusting any of it.
struct ReleaseOffer {
  std::string version, url;
  std::vector<std::uint8_t> signature;
  std::optional<std::string> notes;
};
Result<std::optional<ReleaseOffer>> read_release(std::string_view body, std::string_view running);

// Finishes what an install cut short (the launcher killed in it) beside
// `program`: the launcher whose program is in place is the installed one,
// with its own resources; the install's work folder goes.
Result<> recover_install(const std::filesystem::path& program);

class Updater {
 public:
  // Fails when the public key is not one this facility can use.
  static Result<Updater> make(UpdaterConfig config);

  // Fetches the release description; an update only when its version is newer
  // than the running one. Remembers the release for download and install.
  Result<std::optional<UpdateFound>> check();
  // The package of the release the last check found, whole, in memory.
  Result<std::vector<std::uint8_t>> download(const ChunkHandler& on_chunk);
  // The release's signature over the package bytes.
  Result<> verify(const std::vector<std::uint8_t>& package) const;
  // Verifies again, unpacks into a temporary folder beside the program and
  // renames its "resources" folder and then the program into place; a
  // failure, or a kill that recover_install sees, leaves the installed
  // launcher whole. Answers the installed program.
  Result<std::filesystem::path> install(const std::vector<std::uint8_t>& package) const;

  const UpdaterConfig& config() const { return config_; }
  Result<> recover() const { return recover_install(config_.program); }

 private:
  struct Release {
    std::string version, url;
    std::vector<std::uint8_t> signature;
  };
  Updater(UpdaterConfig config, std::vector<std::uint8_t> key) : config_(std::move(config)), key_(std::move(key)) {}
  UpdaterConfig config_;
  std::vector<std::uint8_t> key_;  // the raw 32-byte Ed25519 public key
  std::optional<Release> release_;
};

}  // namespace tolva::shell
