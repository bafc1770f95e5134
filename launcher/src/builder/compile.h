// The full-rebuild branch: run the kit's code generator over the game and
// compile every generated source on all hardware threads, reusing every
// object whose key still matches.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolchain/compiler.h"
#include "builder/error.h"
#include "builder/host.h"
#include "builder/kit.h"
#include "builder/log.h"

namespace tolva::builder {

// Ordered (placeholder, text) pairs replaced inside the words of a template.
using Placeholders = std::vector<std::pair<std::string, std::string>>;

// "{kit}", "{generated}" and "{workdir}" of a build.
Placeholders base_placeholders(const BuildPaths& paths);
std::filesystem::path generated_folder(const std::filesystem::path& work);

// A word that is exactly "{cxx}" or "{objects}" becomes all of those words;
// every other word has each placeholder replaced, in table order.
std::vector<std::string> fill(const std::vector<std::string>& tmpl, const std::vector<std::string>& cxx,
                              const std::vector<std::string>& objects, const Placeholders& placeholders);

// The sources "sources.cmake" lists, relative to the generated folder.
std::vector<std::string> generated_sources(std::string_view sources_cmake);

struct CompileContext {
  const Kit& kit;
  const toolchain::Compiler& compiler;
  const Placeholders& placeholders;
  Log& log;
  BuildEvents& events;
  unsigned workers = 0;  // 0: one per hardware thread
};

std::expected<std::vector<std::string>, BuildError> compile_all(
    const std::vector<std::string>& sources, const std::filesystem::path& generated,
    const std::filesystem::path& objects, std::string_view pch_key, std::string_view kit_text,
    const std::filesystem::path& work, const CompileContext& ctx);

std::expected<std::vector<std::string>, BuildError> translate_and_compile(const BuildPaths& paths,
                                                                          const std::filesystem::path& manifest,
                                                                          const Host& host,
                                                                          const CompileContext& ctx);

}  // namespace tolva::builder
