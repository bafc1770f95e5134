// The known-versions registry: the game's title id and the editions the
// launcher can build, from the TOML text built into the launcher.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolva::versions {

struct KnownVersion {
  std::string id{};
  std::string name{};
  std::string media_id{};    // eight hexadecimal digits
  std::string xex_sha256{};  // of the edition's whole default.xex
  std::string manifest{};    // relative to the source tree; only its file name picks the kit's manifest
  bool operator==(const KnownVersion&) const = default;
};

struct Registry {
  std::string title_id{};  // eight hexadecimal digits
  std::vector<KnownVersion> versions{};
  bool operator==(const Registry&) const = default;

  // The title id in upper case, as the service and the game program are told it.
  std::string upper_title_id() const;

  // Failure: the TOML reader's description, or the key that is missing or
  // not a string.
  static std::expected<Registry, std::string> parse(std::string_view text);
  // Parsed afresh on every call. A text that does not parse is a defect of
  // the launcher's build: the launcher stops with a message.
  static Registry bundled();
};

// The registry text the launcher was built with.
std::string_view bundled_text();

// The title id in upper case, as the console names its folders (the same
// source as the game program's).
std::string title_folder();

}  // namespace tolva::versions
