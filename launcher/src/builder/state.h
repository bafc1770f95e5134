// The build record "state.json": what the last installed build was made of.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "builder/error.h"
#include "builder/kit.h"

namespace tolva::builder {

struct BuildState {
  std::string kitRevision;
  std::optional<KitKeys> keys;
  std::string xexSha256;
  std::string compiler;
  std::vector<std::string> objects;  // relative to the work folder
  bool operator==(const BuildState&) const = default;
};

enum class UpdateKind { full, relink, current };

// None for a missing, unreadable or malformed file.
std::optional<BuildState> read_state(const std::filesystem::path& work);
std::optional<BuildState> parse_state(std::string_view text);
// Indented by two spaces, keys in declared order, no final newline.
std::string serialize_state(const BuildState& state);
std::expected<void, BuildError> write_state(const std::filesystem::path& work, const BuildState& state);

// True when the record lists objects and every one is a file in `work`.
bool objects_kept(const std::filesystem::path& work, const BuildState& state);
UpdateKind update_kind(const std::optional<BuildState>& state, const KitKeys& keys, std::string_view xex_sha256,
                       std::string_view compiler, bool objects_kept);

// What the runtime status says of the program a kit builds in `work` and
// installs in `runtime`: it is installed when "tolva" there is a regular file
// and the record is of this game; current also needs it installed (else the
// kept objects are linked again). It reads the record and looks at each kept
// object once, and never builds.
struct KitStatus {
  bool installed = false;
  UpdateKind kind = UpdateKind::full;
  bool operator==(const KitStatus&) const = default;
};
KitStatus kit_status(const std::filesystem::path& runtime, const std::filesystem::path& work, const KitKeys& keys,
                     std::string_view xex_sha256, std::string_view compiler);

}  // namespace tolva::builder
