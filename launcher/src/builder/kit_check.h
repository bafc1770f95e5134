// Whether a compiler can build the game from this kit: the kit's own
// precompile, compile and link commands over a small program, so a missing
// linker, header or library shows before a build fails on it.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "toolchain/compiler.h"

namespace tolva::builder {

// Nothing to prove when the kit cannot be read: the build reports that itself.
std::expected<void, std::string> check_kit_build(const toolchain::Compiler& compiler, const std::filesystem::path& kit);

// The compiler's own probe, then the kit's commands.
toolchain::Probe kit_probe(std::filesystem::path kit);

// What a failed command's errors say is missing, with the package that has
// it under `manager` (this system's when not given); the summary itself when
// it names nothing known.
std::string missing_text(std::string_view summary);
std::string missing_text(std::string_view summary, std::string_view manager);

}  // namespace tolva::builder
