// The launcher's application context: its identity, the window "main", the
// pages' security policy, the update settings, the window icon, the embedded
// front end and the pages' rights. Fixed when the launcher is built.
#pragma once

#include <string_view>

#include "common/version.h"
#include "shell/context.h"
#include "shell/result.h"

namespace tolva::app {

inline constexpr std::string_view kProductName = "Tolva Launcher";
inline constexpr std::string_view kVersion = common::kVersion;
inline constexpr std::string_view kIdentifier = "com.dunmere3tolva.launcher";
inline constexpr std::string_view kDescription = "Launcher for the Tolva native port";
inline constexpr std::string_view kShortName = "tolva-launcher";
inline constexpr std::string_view kSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data:; "
    "connect-src 'self'";
inline constexpr std::string_view kUpdatePath = "/launcher-updates/latest.json";

// What a build of the launcher fixes: its version and where its updates come
// from (the cache options TOLVA_UPDATE_HOST and TOLVA_UPDATE_PUBKEY).
struct BuildSettings {
  std::string_view version;
  // The update server's host ("updates.example.org", a port allowed), or a
  // base address with its scheme ("http://127.0.0.1:8080" for a loopback
  // server: the updater takes plain http from loopback only).
  std::string_view update_host;
  std::string_view update_pubkey;  // 152 Base64 characters
};
// This build's own.
BuildSettings build_settings();
// The release description's address on that host.
std::string update_endpoint(std::string_view host);

// Fails only on a malformed fixed value (the version text).
shell::Result<shell::Context> build_context();

// The context from these values; build_context() passes the launcher's own.
shell::Result<shell::Context> build_context(std::string_view version);
shell::Result<shell::Context> build_context(const BuildSettings& settings);

}  // namespace tolva::app
