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

// Fails only on a malformed fixed value (the version text).
shell::Result<shell::Context> build_context();

// The context from these values; build_context() passes the launcher's own.
shell::Result<shell::Context> build_context(std::string_view version);

}  // namespace tolva::app
