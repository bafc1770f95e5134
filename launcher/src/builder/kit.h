// The runtime kit: its manifest "kit.json", finding the kit folder and
// copying folder trees out of it.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/error.h"

namespace tolva::builder {

inline constexpr std::uint32_t kKitFormat = 1;
inline constexpr std::string_view kPlatform = "linux-amd64";

struct KitKeys {
  std::string build;
  std::string link;
  bool operator==(const KitKeys&) const = default;
};

struct KitCodegen {
  std::string generator;
  std::string manifests;
};

struct KitCompile {
  std::vector<std::string> precompile;
  std::vector<std::string> command;
};

struct KitLink {
  std::vector<std::string> command;
  std::vector<std::string> host_objects;
};

struct KitStage {
  std::string kind;  // "directory" copies a tree; anything else one file
  std::string from;
  std::string to;
};

struct Kit {
  std::uint32_t format = 0;
  std::string platform;
  std::string revision;
  KitKeys keys;
  KitCodegen codegen;
  KitCompile compile;
  KitLink link;
  std::vector<KitStage> stage;
};

// Reads and checks "kit.json" in the kit folder: "noKit" when it cannot be
// read as UTF-8 text, "wrongKit" with a reason otherwise.
std::expected<Kit, BuildError> read_kit(const std::filesystem::path& kit);
std::expected<Kit, BuildError> parse_kit(std::string_view text);

// Where the launcher looks for a kit; tests supply their own.
struct KitSearch {
  std::optional<std::filesystem::path> tolva_kit;  // the TOLVA_KIT variable
  std::optional<std::filesystem::path> resources;  // the shell's resource folder
  std::optional<std::filesystem::path> executable;  // the launcher's own program
};
KitSearch kit_search(std::optional<std::filesystem::path> resources);
std::optional<std::filesystem::path> find_kit(const KitSearch& search);
std::optional<std::filesystem::path> find_kit(std::optional<std::filesystem::path> resources);

// Creates `to`, then copies every entry of `from` (folders recursively, a
// symbolic link followed as a file). The first error stops the copy.
std::expected<void, std::error_code> copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tolva::builder
